// Packing-list intake: the page uploads spreadsheets (multipart, straight from the browser, without
// a credential), the cloud reads the sheets whose layout it knows, asks for help with the others
// through sample rows, keeps a preview, and a logged-in commit books the goods and stock.
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "devcloud/products/codes.h"
#include "devcloud/packing/multipart.h"
#include "devcloud/packing/packing_sheet.h"
#include "devcloud/packing/workbook.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// At most this many leading rows of an unrecognised sheet go back in sample_rows, so the answer
// stays small however long the sheet is.
constexpr std::size_t kSampleRows = 15;

// True when any cell holds something besides blanks; a sheet made only of empty or whitespace
// cells is skipped rather than asked about.
bool hasText(const SheetRows& rows) {
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (!util::trim(cell).empty()) return true;
    }
  }
  return false;
}

// Returns the trimmed value of the first form field (a part with no file name) called name; a
// missing field and a blank one both give an empty string, which callers read as not given.
std::string fieldOf(const std::vector<FormPart>& parts, std::string_view name) {
  for (const auto& p : parts) {
    if (p.name == name && p.fileName.empty()) return std::string(util::trim(p.data));
  }
  return {};
}

// Parses the multipart upload, reads inline column mappings and an optional supply rate, turns
// each sheet of each uploaded file into goods lines, and answers with totals, the sheets it could
// not read and the id of the stored preview. A malformed field, mapping or file ends the request
// with 400 before any preview is stored.
net::Response parsePackingList(Services& s, Call& call) {
  const auto started = std::chrono::steady_clock::now();
  std::string error;
  auto parts = parseMultipart(call.req.headers.get("Content-Type"), call.body, &error);
  if (!parts) return errorAnswer(400, error);

  // Keys are file name and sheet name joined with '|', the same key built for each sheet below, so
  // a mapping sent for a sheet takes the place of layout recognition for it.
  std::map<std::string, ColumnMapping> inline_;
  if (const auto text = fieldOf(*parts, "inline_mappings_json"); !text.empty()) {
    // Parsing with no callback and exceptions off turns bad JSON into a discarded value, which
    // fails the object check below instead of throwing.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return errorAnswer(400, "inline_mappings_json이 JSON 객체가 아닙니다.");
    for (const auto& [key, value] : doc.items()) {
      auto m = mappingFromJson(value, &error);
      // One bad mapping rejects the whole upload, with its key put in front of the reason.
      if (!m) return errorAnswer(400, key + ": " + error);
      inline_[key] = *m;
    }
  }
  std::optional<double> supplyRate;
  if (const auto rate = fieldOf(*parts, "supply_rate_pct"); !rate.empty()) {
    char* end = nullptr;
    // The whole field must be a number: "35" gives 35, while "35%" leaves end on '%' and is
    // refused, as is anything below 0 or above 100.
    const double v = std::strtod(rate.c_str(), &end);
    if (*end != '\0' || v < 0 || v > 100) return errorAnswer(400, "매각율은 0에서 100 사이의 숫자여야 합니다.");
    supplyRate = v;
  }

  PackingPreview preview;
  preview.warehouseCode = fieldOf(*parts, "warehouse_code");
  json::Ordered::array_t unrecognized;
  json::Ordered::array_t formats;
  // Only file parts named "files" count; an upload with none is refused after the loop.
  int files = 0;
  for (const auto& part : *parts) {
    if (part.name != "files" || part.fileName.empty()) continue;
    ++files;
    auto sheets = readUploadSheets(part.fileName, part.data, &error);
    // A file that cannot be read fails the whole request, even when earlier files were read.
    if (!sheets) return errorAnswer(400, error);
    for (auto& sheet : *sheets) {
      const std::string key = sheet.fileName + "|" + sheet.sheetName;
      std::optional<ColumnMapping> mapping;
      if (auto it = inline_.find(key); it != inline_.end()) {
        mapping = it->second;
      } else {
        mapping = recognizeLayout(sheet.rows);
      }
      // A sheet with neither an inline mapping nor a known layout adds no lines; it is returned
      // with its names and first rows, and needs_agy_assist becomes true.
      if (!mapping) {
        // A workbook's blank sheets (notes, empty tabs) are not worth asking about.
        if (!hasText(sheet.rows)) continue;
        json::Ordered ask;
        ask["file_name"] = sheet.fileName;
        ask["sheet_name"] = sheet.sheetName;
        json::Ordered::array_t sample;
        for (std::size_t i = 0; i < sheet.rows.size() && i < kSampleRows; ++i) sample.push_back(sheet.rows[i]);
        ask["sample_rows"] = sample;
        unrecognized.push_back(std::move(ask));
        continue;
      }
      formats.push_back(key + ": " + mapping->formatTitle);
      // The form's supply rate, when given, overrides each sheet's own cost or rate columns.
      auto lines = extractLines(sheet.rows, *mapping, supplyRate);
      preview.lines.insert(preview.lines.end(), lines.begin(), lines.end());
    }
  }
  if (files == 0) return errorAnswer(400, "업로드할 패킹리스트 파일이 없습니다.");

  // Options are distinct style, colour and size triples, so one option spread over several pallet
  // lines counts once.
  std::set<std::string> styles, options;
  std::int64_t totalQty = 0, restrictedQty = 0, cost = 0;
  for (const auto& l : preview.lines) {
    styles.insert(l.style);
    options.insert(l.style + "|" + l.color + "|" + l.size);
    totalQty += l.qty;
    if (l.restricted) restrictedQty += l.qty;
    // The cost total is each line's cost times its quantity: 3 pieces at 13650 add 40950.
    cost += l.costPrice * l.qty;
  }
  std::int64_t existing = 0;
  // One lookup per distinct style; new_style_count is the part of them the products table does not
  // hold yet.
  for (const auto& style : styles) {
    if (s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {style})) ++existing;
  }
  json::Ordered doc;
  doc["success"] = true;
  doc["needs_agy_assist"] = !unrecognized.empty();
  doc["unrecognized_sheets"] = unrecognized;
  doc["formats"] = formats;
  doc["style_count"] = styles.size();
  doc["new_style_count"] = static_cast<std::int64_t>(styles.size()) - existing;
  doc["existing_style_count"] = existing;
  doc["option_count"] = options.size();
  doc["total_qty"] = totalQty;
  doc["restricted_qty"] = restrictedQty;
  doc["total_cost_amount"] = cost;
  // The preview is stored even when some sheets were not read, holding only lines of the read
  // sheets; commit finds it by this id.
  doc["preview_id"] = s.previews.put(std::move(preview));
  doc["elapsed_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return jsonAnswer(doc);
}

// Builds the option label that also keys stock rows: colour "BK" and size "100" give "BK/100",
// colour alone "BK", size alone "100", neither "FREE".
std::string optionText(const PackingLine& l) {
  if (!l.color.empty() && !l.size.empty()) return l.color + "/" + l.size;
  if (!l.color.empty()) return l.color;
  if (!l.size.empty()) return l.size;
  return "FREE";
}

// Books a stored preview: creates missing products, can update the cost of existing ones, and adds
// to or overwrites option stock, all in one transaction. Defaults are ADD, restricted lines left
// out, cost updates on and a 35 percent selling rate.
net::Response commitPackingList(Services& s, Call&, Fields& f) {
  const std::string id = f.text("preview_id");
  const std::string stockMode = f.text("stock_mode", "ADD");
  const bool excludeRestricted = f.boolean("exclude_restricted", true);
  const bool updateCost = f.boolean("update_existing_cost", true);
  const double sellingRate = f.number("selling_rate_pct", 35);
  if (!f.ok()) return errorAnswer(400, f.error());
  if (stockMode != "ADD" && stockMode != "REPLACE") return errorAnswer(400, "stock_mode는 ADD 또는 REPLACE입니다.");
  auto preview = s.previews.get(id);
  // A preview pushed out by 100 newer uploads or lost in a restart is gone, so the user must
  // upload again.
  if (!preview) return errorAnswer(404, "미리보기가 없습니다. 파일을 다시 올려 주세요.");

  std::string warehouse = preview->warehouseCode;
  for (char& c : warehouse) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One entry per option: the sheet may list an option on several lines (pallets, boxes).
  std::map<std::pair<std::string, std::string>, std::int64_t> qtyOf;
  std::vector<std::pair<std::string, std::string>> optionOrder;
  std::map<std::string, const PackingLine*> firstLineOf;
  std::vector<std::string> styleOrder;
  // Lines sharing style and option label merge: 3 and 2 pieces of one style in BK/100 become one
  // entry of 5. Restricted lines are dropped here when excludeRestricted is set, before any
  // counting.
  for (const auto& l : preview->lines) {
    if (excludeRestricted && l.restricted) continue;
    // The first kept line of a style supplies its name, brand and prices below; the pointer stays
    // valid because the preview's lines are not changed afterwards.
    if (!firstLineOf.count(l.style)) {
      firstLineOf[l.style] = &l;
      styleOrder.push_back(l.style);
    }
    auto key = std::make_pair(l.style, optionText(l));
    // optionOrder keeps first-seen order, so new options are inserted and numbered in the order
    // the sheet lists them.
    if (!qtyOf.count(key)) optionOrder.push_back(key);
    qtyOf[key] += l.qty;
  }
  int created = 0, updated = 0;
  std::int64_t qty = 0;
  // The product and option writes below are made in this transaction and committed together after
  // the last option.
  Db::Transaction tx(s.db);
  for (const auto& style : styleOrder) {
    const PackingLine& l = *firstLineOf[style];
    // An existing product keeps its name, brand and prices; only its cost changes, and only with
    // updates on and a positive cost on the sheet.
    if (s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {style})) {
      if (updateCost && l.costPrice > 0) s.db.run("UPDATE products SET price_cost = ? WHERE gid = ?", {l.costPrice, style});
      ++updated;
      continue;
    }
    // Selling price is the tag price times the rate, rounded to the nearest hundred: 39000 at 35
    // percent is 13650, i.e. 136.5 hundreds, rounded to 137, giving 13700.
    const auto selling = static_cast<std::int64_t>(std::llround(static_cast<double>(l.tagPrice) * sellingRate / 100.0 / 100.0) * 100);
    // A missing brand falls back to a fixed label and a missing name to the style code; the photo
    // path keeps its {{IMG}} placeholder.
    s.db.run("INSERT INTO products (gid, gmodel, gbrand, gname, price_retail, price_selling, price_cost, warehouse_code, "
             "photo_path, reg_day) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {style, style, l.brand.empty() ? "미지정" : l.brand, l.name.empty() ? style : l.name, l.tagPrice, selling,
              l.costPrice, warehouse, "{{IMG}}/SS/" + style + "_01.jpg", wireDate(s.now())});
    ++created;
  }
  for (const auto& key : optionOrder) {
    const auto& [style, option] = key;
    const auto n = qtyOf[key];
    qty += n;
    // An option is matched by style and label; ADD adds the packing quantity to its stock, REPLACE
    // sets the stock to it.
    auto row = s.db.queryOne("SELECT goid FROM product_options WHERE gid = ? AND goption = ?", {style, option});
    if (row) {
      s.db.run(stockMode == "ADD" ? "UPDATE product_options SET stock = stock + ? WHERE goid = ?"
                                  : "UPDATE product_options SET stock = ? WHERE goid = ?",
               {n, row->text("goid")});
      continue;
    }
    // New options go after the style's existing ones; the count includes options inserted earlier
    // in this loop, as they are in the same transaction.
    const auto position = s.db.queryOne("SELECT COUNT(*) + 1 AS n FROM product_options WHERE gid = ?", {style})->integer("n");
    // The part before the slash, the colour, names the option; a label without a slash, such as a
    // colour alone, a size alone or "FREE", gets a fixed default name.
    const auto slash = option.find('/');
    s.db.run("INSERT INTO product_options (goid, gid, goname, goption, barcode, stock, position) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {nextOptionId(s.db, style), style, slash == std::string::npos ? "기본" : option.substr(0, slash), option,
              nextBarcode(s.db), n, position});
  }
  tx.commit();
  json::Ordered extra;
  extra["message"] = util::format("패킹리스트 반영 완료: 신규 %d · 기존 %d 스타일, 옵션 %zu개, 수량 %lld장 (%s)", created, updated,
                                  optionOrder.size(), static_cast<long long>(qty),
                                  stockMode == "ADD" ? "기존 재고에 합산" : "패킹수량으로 덮어쓰기");
  extra["created_styles"] = created;
  extra["updated_styles"] = updated;
  return okAnswer(extra);
}

}  // namespace

std::span<const Route> packingRoutes() {
  // The parse route is open and takes the raw request; commit needs staff access and gets its
  // fields through withBody.
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/erp/packing-list/parse", Access::Open, parsePackingList},
      {"POST", "/api/v1/erp/packing-list/commit", Access::Staff, withBody<commitPackingList>},
  };
  return kRoutes;
}

}  // namespace devcloud
