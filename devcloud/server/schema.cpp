/*
 * Holds the development cloud's whole table layout as one SQL text, plus the list of those tables'
 * names. createSchema runs the text as a single script, and every table and index in it is created
 * only when missing, so it can run at each start without touching stored rows. dropSchema removes
 * the tables named in kTables with one statement each, so a reset is a drop followed by a create.
 * Only sessions, product_options and order_items declare references, each to users, products or
 * orders with ON DELETE CASCADE; every other table keeps its keys as plain columns with no
 * declared link. The text and the list must name the same tables for a reset to leave nothing
 * behind.
 */
#include "devcloud/server/schema.h"

namespace devcloud {

namespace {

// Lists stored as JSON text (allowed_menus, order ids) are written and read only as whole values.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS users (
  user_id TEXT PRIMARY KEY, password_hash TEXT, display_name TEXT NOT NULL, department TEXT NOT NULL,
  role TEXT NOT NULL, company_name TEXT NOT NULL, can_edit INTEGER NOT NULL DEFAULT 1,
  allowed_menus TEXT NOT NULL DEFAULT '["ALL"]');

-- Only a digest of each bearer token is kept, so a copy of the file grants no session.
CREATE TABLE IF NOT EXISTS sessions (
  token_sha256 TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS malls (
  id INTEGER PRIMARY KEY, m_name TEXT NOT NULL UNIQUE, scm_name TEXT NOT NULL, mid TEXT NOT NULL,
  mpwd TEXT NOT NULL DEFAULT '', mapikey TEXT NOT NULL DEFAULT '', m_type TEXT NOT NULL DEFAULT '',
  m_gamount INTEGER NOT NULL DEFAULT 0, m_state TEXT NOT NULL DEFAULT 'Y', m_ratio INTEGER NOT NULL DEFAULT 100,
  m_stock_type INTEGER NOT NULL DEFAULT 1, sync_status TEXT NOT NULL DEFAULT '', sync_method TEXT NOT NULL DEFAULT '',
  error_reason TEXT NOT NULL DEFAULT '', action_guide TEXT NOT NULL DEFAULT '');

CREATE TABLE IF NOT EXISTS warehouses (
  warehouse_code TEXT PRIMARY KEY, warehouse_name TEXT NOT NULL, system_name TEXT NOT NULL,
  sync_type TEXT NOT NULL, cutoff_time TEXT NOT NULL, suffix_rule TEXT NOT NULL, notes TEXT NOT NULL,
  position INTEGER NOT NULL);

-- photo_path and desc_html hold "{{IMG}}" where the image host's address goes at answer time.
CREATE TABLE IF NOT EXISTS products (
  gid TEXT PRIMARY KEY, gmodel TEXT NOT NULL, gbrand TEXT NOT NULL, gname TEXT NOT NULL,
  price_retail INTEGER NOT NULL, price_selling INTEGER NOT NULL, price_cost INTEGER NOT NULL,
  warehouse_code TEXT NOT NULL DEFAULT '', state TEXT NOT NULL DEFAULT 'Y', photo_path TEXT NOT NULL DEFAULT '',
  desc_html TEXT NOT NULL DEFAULT '', category_code TEXT NOT NULL DEFAULT '', reg_day TEXT NOT NULL,
  sold_30d INTEGER NOT NULL DEFAULT 0);

CREATE TABLE IF NOT EXISTS product_options (
  goid TEXT PRIMARY KEY, gid TEXT NOT NULL REFERENCES products(gid) ON DELETE CASCADE, goname TEXT NOT NULL,
  goption TEXT NOT NULL, barcode TEXT NOT NULL, stock INTEGER NOT NULL, position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS options_by_gid ON product_options(gid, position);

CREATE TABLE IF NOT EXISTS channel_prices (
  gid TEXT NOT NULL, mall_name TEXT NOT NULL, price INTEGER NOT NULL, updated_at TEXT NOT NULL,
  PRIMARY KEY (gid, mall_name));

CREATE TABLE IF NOT EXISTS orders (
  order_id TEXT PRIMARY KEY, mall_order_id TEXT NOT NULL, mall_name TEXT NOT NULL, order_time TEXT NOT NULL,
  buyer_name TEXT NOT NULL, receiver_name TEXT NOT NULL, receiver_phone TEXT NOT NULL, receiver_addr TEXT NOT NULL,
  total_amount REAL NOT NULL, settle_amount REAL NOT NULL, order_status TEXT NOT NULL,
  order_memo TEXT NOT NULL DEFAULT '', courier_code TEXT NOT NULL DEFAULT '', tracking_number TEXT NOT NULL DEFAULT '',
  shipped_at TEXT NOT NULL DEFAULT '', mode TEXT NOT NULL, source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS orders_by_time ON orders(order_time);

CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(order_id) ON DELETE CASCADE,
  product_code TEXT NOT NULL, product_name TEXT NOT NULL, option_name TEXT NOT NULL, quantity INTEGER NOT NULL,
  unit_price REAL NOT NULL, is_gift INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS items_by_order ON order_items(order_id, id);

-- The collector's orders by what identifies them at their marketplace: an order handed over again
-- (after a lost answer, a restart, an overlapping window) is known by this key and kept once.
CREATE TABLE IF NOT EXISTS order_keys (
  marketplace TEXT NOT NULL, mall_order_id TEXT NOT NULL, order_id TEXT NOT NULL,
  PRIMARY KEY (marketplace, mall_order_id));

CREATE TABLE IF NOT EXISTS claims (
  claim_id TEXT PRIMARY KEY, order_id TEXT NOT NULL, mall_name TEXT NOT NULL, buyer_name TEXT NOT NULL,
  claim_type TEXT NOT NULL, claim_reason TEXT NOT NULL, claim_status TEXT NOT NULL, requested_at TEXT NOT NULL);

-- Every order hand-over of a collector as it arrived, with the mode it was sent in.
CREATE TABLE IF NOT EXISTS order_posts (
  id INTEGER PRIMARY KEY, mode_header TEXT, mode TEXT NOT NULL, body TEXT NOT NULL,
  inserted INTEGER NOT NULL, duplicates INTEGER NOT NULL, received_at TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS order_actions (
  id INTEGER PRIMARY KEY, action TEXT NOT NULL, order_ids TEXT NOT NULL, warehouse_code TEXT NOT NULL,
  changed INTEGER NOT NULL, mode TEXT NOT NULL, actor TEXT NOT NULL, received_at TEXT NOT NULL);

-- What a marketplace's dispatch call needs for a collected order, as the collector read it.
CREATE TABLE IF NOT EXISTS order_dispatch (
  order_id TEXT PRIMARY KEY, mall_dispatch TEXT NOT NULL);

-- Tracking numbers to send to the marketplaces, taken by the collecting workstation: PENDING until
-- it reports SENT or FAILED (with the marketplace's refusal in `message`).
CREATE TABLE IF NOT EXISTS invoice_uploads (
  order_id TEXT PRIMARY KEY, mall_name TEXT NOT NULL, courier_code TEXT NOT NULL, tracking_number TEXT NOT NULL,
  state TEXT NOT NULL, message TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL);

-- Which marketplace listing sells an option, per account: the marketplace's product and option ids
-- a stock push addresses. Written when a product is registered at the marketplace.
CREATE TABLE IF NOT EXISTS mall_listings (
  m_name TEXT NOT NULL, goid TEXT NOT NULL, mall_gid TEXT NOT NULL, mall_opt_id TEXT NOT NULL,
  PRIMARY KEY (m_name, goid));

-- Stock figures to publish at the marketplaces, one line per listing: PENDING until the collecting
-- workstation reports SENT or FAILED (the marketplace's refusal in `message`, offered again from
-- `next_try_at`, epoch seconds). A newer figure replaces the line under a new push_id.
CREATE TABLE IF NOT EXISTS stock_pushes (
  push_id INTEGER PRIMARY KEY AUTOINCREMENT, m_name TEXT NOT NULL, goid TEXT NOT NULL, gid TEXT NOT NULL,
  mall_gid TEXT NOT NULL, mall_opt_id TEXT NOT NULL, quantity INTEGER NOT NULL, sold_out INTEGER NOT NULL,
  state TEXT NOT NULL, message TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0,
  next_try_at INTEGER NOT NULL DEFAULT 0, changed_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  UNIQUE (m_name, goid));

-- The one-step invoice actions as sent: the lines, whether the malls were to be told, who and how.
CREATE TABLE IF NOT EXISTS invoice_actions (
  id INTEGER PRIMARY KEY, action TEXT NOT NULL, invoices TEXT NOT NULL, send_mall INTEGER NOT NULL,
  changed INTEGER NOT NULL, mode TEXT NOT NULL, actor TEXT NOT NULL, received_at TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS telemetry_reports (
  id INTEGER PRIMARY KEY, error_level TEXT NOT NULL, error_category TEXT NOT NULL, hostname TEXT NOT NULL,
  body TEXT NOT NULL, received_at TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS jobs (
  job_id INTEGER PRIMARY KEY, job_type TEXT NOT NULL, mall_name TEXT NOT NULL, item_count INTEGER NOT NULL,
  status TEXT NOT NULL, auth_channel TEXT NOT NULL, message TEXT NOT NULL, created_by TEXT NOT NULL,
  created_at TEXT NOT NULL);

-- When a queued transfer job runs and how it ends (the stand-in has no mall to wait for).
CREATE TABLE IF NOT EXISTS job_steps (
  job_id INTEGER PRIMARY KEY, start_at INTEGER NOT NULL, done_at INTEGER NOT NULL, final_status TEXT NOT NULL,
  final_message TEXT NOT NULL);

-- Records the page sends and nothing reads back yet (bundles, templates, rules, design requests,
-- deal images, thumbnail choices, sheet settings): kept whole, one row per record key.
CREATE TABLE IF NOT EXISTS records (
  kind TEXT NOT NULL, record_key TEXT NOT NULL, body TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1,
  mode TEXT NOT NULL, actor TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (kind, record_key));
)sql";

// All 23 tables of kSchema, in roughly the reverse of their creation order. Each table that
// declares a reference (sessions, product_options, order_items) comes before the table it points
// at, so its rows are gone before their parent is dropped. A table added to kSchema but not listed
// here survives a reset with its old rows and old columns, because createSchema then finds it
// present and skips it. A new table therefore needs its name here as well, ahead of any table it
// references.
constexpr std::string_view kTables[] = {
    "records", "job_steps", "jobs", "telemetry_reports", "stock_pushes", "mall_listings", "invoice_uploads", "order_dispatch", "invoice_actions", "order_actions", "order_posts", "claims", "order_keys", "order_items", "orders",
    "channel_prices", "product_options", "products", "warehouses", "malls", "sessions", "users", "meta"};

}  // namespace

// Runs every statement of kSchema in one call. Because each CREATE uses IF NOT EXISTS, a table
// that is already present is kept exactly as it is: a column added to kSchema later never reaches
// a database file made earlier, and only a reset rebuilds it with the new layout. Indexes follow
// the same rule, so the call succeeds both on an empty file and on a filled one. The meta table is
// created like the others and gets no rows here.
void createSchema(Db& db) { db.script(kSchema); }

// Dropping a table also drops its indexes (options_by_gid, orders_by_time, items_by_order), so no
// separate index drops are needed.
void dropSchema(Db& db) {
  // Each drop is a separate script call, taken in kTables order. IF EXISTS lets it run on a file
  // where some or none of the tables were ever made. The name comes only from the constant list,
  // so the built statement holds no text from a request.
  for (auto table : kTables) db.script("DROP TABLE IF EXISTS " + std::string(table));
}

}  // namespace devcloud
