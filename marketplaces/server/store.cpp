/*
 * Keeps seller accounts and order lines in two SQLite tables through devcloud::Db and maps rows
 * back into Account and OrderLine. createSchema must run before the other calls; dropSchema
 * removes both tables. Order lines carry a seq shared across every marketplace, assigned in
 * addLines after lastSeq inside one transaction. Most lookups are scoped by marketplace and
 * account name. Courier and invoice number are not written on insert; only setStatus fills them.
 */
#include "marketplaces/server/store.h"

namespace marketplaces {

namespace {

// IF NOT EXISTS lets this run on every start against an existing file; the index columns match
// paidLines' equality filters followed by its paid_at range.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  marketplace TEXT NOT NULL, m_name TEXT NOT NULL,
  vendor_id TEXT NOT NULL DEFAULT '', access_key TEXT NOT NULL DEFAULT '', secret_key TEXT NOT NULL DEFAULT '',
  client_id TEXT NOT NULL DEFAULT '', client_secret TEXT NOT NULL DEFAULT '', account_id TEXT NOT NULL DEFAULT '',
  api_key TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (marketplace, m_name));
CREATE TABLE IF NOT EXISTS order_lines (
  seq INTEGER PRIMARY KEY, marketplace TEXT NOT NULL, m_name TEXT NOT NULL,
  box_id TEXT NOT NULL, order_id TEXT NOT NULL, line_id TEXT NOT NULL,
  product_id TEXT NOT NULL, sku TEXT NOT NULL, product_name TEXT NOT NULL, option_name TEXT NOT NULL,
  qty INTEGER NOT NULL, cancel_count INTEGER NOT NULL, price INTEGER NOT NULL,
  buyer TEXT NOT NULL, buyer_phone TEXT NOT NULL, receiver TEXT NOT NULL, phone TEXT NOT NULL,
  addr1 TEXT NOT NULL, addr2 TEXT NOT NULL, post_code TEXT NOT NULL, memo TEXT NOT NULL,
  paid_at INTEGER NOT NULL, status TEXT NOT NULL,
  courier TEXT NOT NULL DEFAULT '', invoice_number TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS order_lines_paid ON order_lines (marketplace, m_name, status, paid_at);
)";

// Courier and invoice_number are left out, so inserted lines take their '' defaults; the order
// here must match the bound values in addLines.
constexpr std::string_view kLineColumns =
    "seq, marketplace, m_name, box_id, order_id, line_id, product_id, sku, product_name, option_name, qty, "
    "cancel_count, price, buyer, buyer_phone, receiver, phone, addr1, addr2, post_code, memo, paid_at, status";

// Positional initialization: the column order must follow the field order of Account.
Account accountOf(const devcloud::Row& r) {
  return {r.text("marketplace"), r.text("m_name"),        r.text("vendor_id"),  r.text("access_key"), r.text("secret_key"),
          r.text("client_id"),   r.text("client_secret"), r.text("account_id"), r.text("api_key")};
}

OrderLine lineOf(const devcloud::Row& r) {
  OrderLine l;
  l.seq = r.integer("seq");
  l.marketplace = r.text("marketplace");
  l.mName = r.text("m_name");
  l.boxId = r.text("box_id");
  l.orderId = r.text("order_id");
  l.lineId = r.text("line_id");
  l.productId = r.text("product_id");
  l.sku = r.text("sku");
  l.productName = r.text("product_name");
  l.optionName = r.text("option_name");
  l.qty = static_cast<int>(r.integer("qty"));
  l.cancelCount = static_cast<int>(r.integer("cancel_count"));
  l.price = r.integer("price");
  l.buyer = r.text("buyer");
  l.buyerPhone = r.text("buyer_phone");
  l.receiver = r.text("receiver");
  l.phone = r.text("phone");
  l.addr1 = r.text("addr1");
  l.addr2 = r.text("addr2");
  l.postCode = r.text("post_code");
  l.memo = r.text("memo");
  l.paidAt = r.integer("paid_at");
  l.status = r.text("status");
  l.courier = r.text("courier");
  l.invoiceNumber = r.text("invoice_number");
  return l;
}

std::vector<OrderLine> linesOf(const std::vector<devcloud::Row>& rows) {
  std::vector<OrderLine> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(lineOf(r));
  return out;
}

}  // namespace

void Store::createSchema() { db_.script(kSchema); }

void Store::dropSchema() { db_.script("DROP TABLE IF EXISTS order_lines; DROP TABLE IF EXISTS accounts;"); }

void Store::addAccount(const Account& a) {
  db_.run("INSERT INTO accounts VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {a.marketplace, a.mName, a.vendorId, a.accessKey, a.secretKey, a.clientId, a.clientSecret, a.accountId, a.apiKey});
}

// The marketplace is bound twice: an empty one makes `? = ''` true and returns every account. Rows
// sort by the literal marketplace names, then by rowid, which is insertion order.
std::vector<Account> Store::accounts(std::string_view marketplace) {
  std::vector<Account> out;
  // Marketplaces in a fixed order, accounts in the order they were made.
  for (const auto& r : db_.query("SELECT * FROM accounts WHERE ? = '' OR marketplace = ? ORDER BY CASE marketplace "
                                 "WHEN 'COUPANG' THEN 0 WHEN 'NAVER_SMARTSTORE' THEN 1 ELSE 2 END, rowid",
                                 {marketplace, marketplace})) {
    out.push_back(accountOf(r));
  }
  return out;
}

// An empty value never matches, because accounts of other marketplaces hold '' in this column; for
// example, a Naver account has access_key ''.
std::optional<Account> Store::accountWhere(std::string_view column, std::string_view value, std::string_view marketplace) {
  if (value.empty()) return std::nullopt;
  // `column` is one of our own literals below, never request text.
  auto r = db_.queryOne("SELECT * FROM accounts WHERE marketplace = ? AND " + std::string(column) + " = ?",
                        {marketplace, value});
  if (!r) return std::nullopt;
  return accountOf(*r);
}

std::optional<Account> Store::accountByName(std::string_view marketplace, std::string_view mName) {
  return accountWhere("m_name", mName, marketplace);
}
std::optional<Account> Store::coupangByAccessKey(std::string_view k) { return accountWhere("access_key", k, kCoupang); }
std::optional<Account> Store::naverByClientId(std::string_view k) { return accountWhere("client_id", k, kNaver); }
std::optional<Account> Store::elevenStByApiKey(std::string_view k) { return accountWhere("api_key", k, kElevenSt); }

std::int64_t Store::lastSeq() {
  // COALESCE turns an empty table into 0, so the first line stored gets seq 1.
  auto r = db_.queryOne("SELECT COALESCE(MAX(seq), 0) AS last FROM order_lines");
  return r ? r->integer("last") : 0;
}

// The seq is read and the rows are written within one transaction, so the numbers continue from
// the largest stored seq.
std::vector<OrderLine> Store::addLines(std::vector<OrderLine> lines) {
  devcloud::Db::Transaction tx(db_);
  std::int64_t seq = lastSeq();
  for (auto& l : lines) {
    // A line that already has a seq keeps it and does not move the counter: with last seq 40,
    // lines with seq 0, 0 get 41 and 42.
    if (l.seq == 0) l.seq = ++seq;
    db_.run("INSERT INTO order_lines (" + std::string(kLineColumns) +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {l.seq, l.marketplace, l.mName, l.boxId, l.orderId, l.lineId, l.productId, l.sku, l.productName, l.optionName,
             l.qty, l.cancelCount, l.price, l.buyer, l.buyerPhone, l.receiver, l.phone, l.addr1, l.addr2, l.postCode,
             l.memo, l.paidAt, l.status});
  }
  tx.commit();
  // The caller gets the same lines back with their assigned seq.
  return lines;
}

std::vector<OrderLine> Store::paidLines(std::string_view marketplace, std::string_view mName, std::string_view status,
                                        std::int64_t from, std::int64_t to) {
  // BETWEEN includes both ends, so a line paid exactly at `from` or at `to` is listed.
  return linesOf(db_.query("SELECT * FROM order_lines WHERE marketplace = ? AND m_name = ? AND status = ? AND paid_at "
                           "BETWEEN ? AND ? ORDER BY paid_at, box_id, seq",
                           {marketplace, mName, status, from, to}));
}

std::vector<OrderLine> Store::linesByLineIds(std::string_view marketplace, std::string_view mName,
                                             const std::vector<std::string>& lineIds) {
  std::vector<OrderLine> out;
  // One query per id: the output follows the order of `lineIds`, a repeated id returns its lines
  // again, and an unknown id adds nothing.
  for (const auto& id : lineIds) {
    for (auto& l : linesOf(db_.query("SELECT * FROM order_lines WHERE marketplace = ? AND m_name = ? AND line_id = ?",
                                     {marketplace, mName, id}))) {
      out.push_back(std::move(l));
    }
  }
  return out;
}

std::vector<OrderLine> Store::linesOfBox(std::string_view marketplace, std::string_view mName, std::string_view boxId) {
  // Ordered by seq, which is the order the lines were added.
  return linesOf(db_.query("SELECT * FROM order_lines WHERE marketplace = ? AND m_name = ? AND box_id = ? ORDER BY seq",
                           {marketplace, mName, boxId}));
}

void Store::setStatus(std::string_view marketplace, std::string_view mName, std::string_view boxId, std::string_view lineId,
                      std::string_view status, std::string_view courier, std::string_view invoiceNumber) {
  // Each parameter is bound twice for its CASE test. An empty courier or invoice keeps the stored
  // one, and an empty lineId moves every line of the box. For example, a status-only call after
  // dispatch keeps the earlier invoice.
  db_.run("UPDATE order_lines SET status = ?, courier = CASE WHEN ? = '' THEN courier ELSE ? END, invoice_number = CASE "
          "WHEN ? = '' THEN invoice_number ELSE ? END WHERE marketplace = ? AND m_name = ? AND box_id = ? AND (? = '' OR "
          "line_id = ?)",
          {status, courier, courier, invoiceNumber, invoiceNumber, marketplace, mName, boxId, lineId, lineId});
}

bool Store::hasProduct(std::string_view marketplace, std::string_view mName, std::string_view productId) {
  // Any line counts, whatever its status.
  return db_.queryOne("SELECT 1 AS found FROM order_lines WHERE marketplace = ? AND m_name = ? AND product_id = ? LIMIT 1",
                      {marketplace, mName, productId})
      .has_value();
}

std::optional<std::string> Store::receiverOfInvoice(std::string_view marketplace, std::string_view courier,
                                                    std::string_view invoiceNumber) {
  // Only the marketplace scopes this lookup, so an invoice used by any account of that marketplace
  // is found.
  auto r = db_.queryOne("SELECT receiver, addr1, addr2 FROM order_lines WHERE marketplace = ? AND courier = ? AND "
                        "invoice_number = ? LIMIT 1",
                        {marketplace, courier, invoiceNumber});
  if (!r) return std::nullopt;
  // Receiver and both address lines, joined by newlines.
  return r->text("receiver") + "\n" + r->text("addr1") + "\n" + r->text("addr2");
}

std::vector<OrderLine> Store::allLines(std::string_view marketplace) {
  // An empty marketplace returns every line, ordered by seq.
  return linesOf(db_.query("SELECT * FROM order_lines WHERE ? = '' OR marketplace = ? ORDER BY seq", {marketplace, marketplace}));
}

}  // namespace marketplaces
