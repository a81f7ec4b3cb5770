/*
 * Turns sheet rows into goods lines: parseCsv splits CSV text into rows, recognizeLayout looks in
 * the first rows for a header built from known column names, and mappingFromJson accepts a mapping
 * supplied from outside instead. extractLines then reads each row below the header through that
 * mapping, splitting combined codes, parsing loosely written numbers and pricing the cost. Column
 * indexes of -1 or past a row's end read as empty cells.
 */
#include "devcloud/packing/packing_sheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "util/strings.h"

namespace devcloud {

SheetRows parseCsv(std::string_view text) {
  // A byte order mark would otherwise stick to the first header cell and keep it from matching a
  // known name.
  if (util::startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto firstLine = text.substr(0, text.find('\n'));
  const auto count = [&](char c) { return std::count(firstLine.begin(), firstLine.end(), c); };
  // Ties keep the earlier choice: "a;b;c" has no commas or tabs and two semicolons, so ';' wins,
  // while a first line with as many tabs as commas stays comma-separated.
  char sep = ',';
  if (count('\t') > count(sep)) sep = '\t';
  if (count(';') > count(sep)) sep = ';';

  SheetRows rows;
  std::vector<std::string> row;
  std::string cell;
  // any notes that unquoted input has come since the last row ended, so text without a final
  // newline still yields its last row while a trailing newline adds no empty row.
  bool quoted = false, any = false;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, and separators and newlines are plain
      // characters.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    any = true;
    // A quote opens quoted mode wherever it appears in a cell, not only at its start.
    if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      endCell();
    } else if (c == '\n') {
      endRow();
    } else if (c != '\r') {
      cell += c;
    }
  }
  if (any || !cell.empty() || !row.empty()) endRow();
  return rows;
}

namespace {

// The fields a header column can fill, one slot per kind in ColumnMapping.
enum class Kind { Style, Sku, Name, Brand, Color, Size, Qty, TagPrice, CostPrice, SupplyRate, Pallet, Box, Restrict };

struct KnownName {
  std::string_view name;  // already normalized
  Kind kind;
};

// Column names of the layouts suppliers send us, Korean and English, as normalize() writes them.
constexpr KnownName kKnownNames[] = {
    {"스타일코드", Kind::Style},   {"스타일", Kind::Style},       {"품번", Kind::Style},         {"style", Kind::Style},
    {"styleno", Kind::Style},     {"stylecode", Kind::Style},    {"article", Kind::Style},      {"모델코드", Kind::Style},
    {"통합코드", Kind::Sku},       {"단품코드", Kind::Sku},       {"sku", Kind::Sku},            {"바코드", Kind::Sku},
    {"barcode", Kind::Sku},       {"상품명", Kind::Name},        {"품명", Kind::Name},          {"description", Kind::Name},
    {"productname", Kind::Name},  {"itemname", Kind::Name},      {"브랜드", Kind::Brand},       {"brand", Kind::Brand},
    {"컬러", Kind::Color},         {"색상", Kind::Color},         {"color", Kind::Color},        {"colour", Kind::Color},
    {"사이즈", Kind::Size},        {"size", Kind::Size},          {"수량", Kind::Qty},           {"입고수량", Kind::Qty},
    {"qty", Kind::Qty},           {"quantity", Kind::Qty},       {"pcs", Kind::Qty},            {"택가", Kind::TagPrice},
    {"tag가", Kind::TagPrice},     {"정상가", Kind::TagPrice},    {"소비자가", Kind::TagPrice},  {"tagprice", Kind::TagPrice},
    {"retail", Kind::TagPrice},   {"retailprice", Kind::TagPrice}, {"원가", Kind::CostPrice},    {"매입가", Kind::CostPrice},
    {"cost", Kind::CostPrice},    {"costprice", Kind::CostPrice}, {"매각율", Kind::SupplyRate}, {"매각률", Kind::SupplyRate},
    {"공급율", Kind::SupplyRate},  {"공급률", Kind::SupplyRate},  {"supplyrate", Kind::SupplyRate}, {"팔레트", Kind::Pallet},
    {"파레트", Kind::Pallet},      {"pallet", Kind::Pallet},      {"palletno", Kind::Pallet},    {"박스", Kind::Box},
    {"박스번호", Kind::Box},       {"box", Kind::Box},            {"boxno", Kind::Box},          {"carton", Kind::Box},
    {"판매제한", Kind::Restrict},  {"제한", Kind::Restrict},      {"출고제한", Kind::Restrict},  {"restricted", Kind::Restrict},
};

// "Style No." -> "styleno", "수량(PCS)" -> "수량": lower-case ASCII, no blanks, dots, underscores,
// hyphens or parenthesised notes.
std::string normalize(std::string_view cell) {
  std::string out;
  int depth = 0;
  for (char c : cell) {
    // Nesting is counted, so all of "(a(b))" is dropped, and an unmatched ')' is skipped without
    // letting depth go negative.
    if (c == '(') ++depth;
    if (c == ')') {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (depth > 0 || c == ' ' || c == '.' || c == '_' || c == '-' || c == '\t') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Points at the ColumnMapping field a kind fills, so recognizeLayout can test and set any kind the
// same way; every enumerator has a case, so nullptr comes only from a value outside the enum.
int* slotOf(ColumnMapping& m, Kind k) {
  switch (k) {
    case Kind::Style: return &m.styleCol;
    case Kind::Sku: return &m.skuCol;
    case Kind::Name: return &m.nameCol;
    case Kind::Brand: return &m.brandCol;
    case Kind::Color: return &m.colorCol;
    case Kind::Size: return &m.sizeCol;
    case Kind::Qty: return &m.qtyCol;
    case Kind::TagPrice: return &m.tagPriceCol;
    case Kind::CostPrice: return &m.costPriceCol;
    case Kind::SupplyRate: return &m.supplyRateCol;
    case Kind::Pallet: return &m.palletCol;
    case Kind::Box: return &m.boxCol;
    case Kind::Restrict: return &m.restrictCol;
  }
  return nullptr;
}

// Only the first ten rows are tried as the header, so a title block above it must be shorter than
// that.
constexpr std::size_t kHeaderSearchRows = 10;

}  // namespace

std::optional<ColumnMapping> recognizeLayout(const SheetRows& rows) {
  // Each candidate row starts a fresh mapping, and the first row that qualifies wins.
  for (std::size_t r = 0; r < rows.size() && r < kHeaderSearchRows; ++r) {
    ColumnMapping m;
    int known = 0;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string name = normalize(rows[r][c]);
      for (const auto& k : kKnownNames) {
        int* slot = slotOf(m, k.kind);
        // A kind already placed keeps its first column, and a later column with a name of the same
        // kind stays unmapped; known counts distinct kinds, not columns.
        if (name != k.name || *slot >= 0) continue;
        *slot = static_cast<int>(c);
        ++known;
        break;
      }
    }
    // A header needs a code column (style or SKU), a quantity column and at least three known
    // kinds: "Style No. | Color | Size | Qty" gives four and passes, while "품번 | 수량" gives two and
    // the next row is tried.
    if ((m.styleCol < 0 && m.skuCol < 0) || m.qtyCol < 0 || known < 3) continue;
    m.headerRowIndex = static_cast<int>(r);
    const bool separate = m.colorCol >= 0 && m.sizeCol >= 0;
    // A sheet that names goods by a combined code only (no style, colour or size column) carries
    // all three in that code; a style without colour and size is a one-option product.
    m.combinedSkuInStyle = m.styleCol < 0 && m.colorCol < 0 && m.sizeCol < 0;
    const std::string qtyName = normalize(rows[r][static_cast<std::size_t>(m.qtyCol)]);
    // Korean UTF-8 bytes have the high bit set, so an ASCII-only quantity heading such as "qty"
    // marks an overseas sheet and "수량" does not.
    const bool english = std::all_of(qtyName.begin(), qtyName.end(), [](char c) { return (c & 0x80) == 0; });
    // The title follows the first case that holds: combined code, then no separate colour and
    // size, then English headings, else the standard layout.
    m.formatTitle = m.combinedSkuInStyle ? "통합코드 패킹리스트 (스타일-컬러-사이즈 결합)"
                    : !separate          ? "단품 패킹리스트 (스타일 단위)"
                    : english            ? "해외 패킹리스트 (Style/Color/Size)"
                                         : "표준 패킹리스트 (스타일·컬러·사이즈)";
    return m;
  }
  return std::nullopt;
}

// A missing or null key leaves its column at -1; a present one must be a JSON integer, so 2.0 or
// "2" is refused.
std::optional<ColumnMapping> mappingFromJson(const nlohmann::json& j, std::string* error) {
  if (!j.is_object()) {
    *error = "컬럼 매핑은 JSON 객체여야 합니다.";
    return std::nullopt;
  }
  ColumnMapping m;
  const std::pair<const char*, int*> ints[] = {
      {"header_row_index", &m.headerRowIndex}, {"style_col", &m.styleCol},       {"sku_col", &m.skuCol},
      {"name_col", &m.nameCol},                {"brand_col", &m.brandCol},       {"color_col", &m.colorCol},
      {"size_col", &m.sizeCol},                {"qty_col", &m.qtyCol},           {"tag_price_col", &m.tagPriceCol},
      {"cost_price_col", &m.costPriceCol},     {"supply_rate_col", &m.supplyRateCol}, {"pallet_col", &m.palletCol},
      {"box_col", &m.boxCol},                  {"restrict_col", &m.restrictCol}};
  for (const auto& [key, slot] : ints) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_number_integer()) {
      *error = std::string("컬럼 매핑의 \"") + key + "\" 값은 정수여야 합니다.";
      return std::nullopt;
    }
    *slot = it->get<int>();
  }
  // A flag or title of the wrong type is ignored rather than refused.
  if (auto it = j.find("combined_sku_in_style"); it != j.end() && it->is_boolean()) m.combinedSkuInStyle = it->get<bool>();
  if (auto it = j.find("format_title"); it != j.end() && it->is_string()) m.formatTitle = it->get<std::string>();
  // Like recognizeLayout this needs a code and a quantity column, but it asks for no third column
  // and takes header_row_index as given.
  if ((m.styleCol < 0 && m.skuCol < 0) || m.qtyCol < 0) {
    *error = "컬럼 매핑에 상품코드와 수량 열이 없습니다.";
    return std::nullopt;
  }
  // A mapping without a title gets a fixed label, which the parse answer lists under formats.
  if (m.formatTitle.empty()) m.formatTitle = "로컬 AI 판독 양식";
  return m;
}

namespace {

// Out-of-range and -1 columns read as an empty string, so a short row or a missing column needs no
// special case.
std::string cellAt(const std::vector<std::string>& row, int col) {
  if (col < 0 || static_cast<std::size_t>(col) >= row.size()) return {};
  return std::string(util::trim(row[static_cast<std::size_t>(col)]));
}

// "39,000", "₩39000", "39000원" -> 39000; a percent sign is ignored.
double numberIn(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // Keeps digits, dots and a minus only before anything else is kept: "-5" is -5, "5-3" becomes
    // 53, and "1.2.3" reads as 1.2 since strtod stops at the second dot.
    if ((c >= '0' && c <= '9') || c == '.' || (c == '-' && digits.empty())) digits += c;
  }
  return digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
}

// Numbers beyond what 64 bits hold are no count or price a packing list means: they read as 0
// (so a line with such a quantity is skipped) instead of overflowing the conversion.
std::int64_t truncated(double x) { return std::fabs(x) < 9.2e18 ? static_cast<std::int64_t>(x) : 0; }
std::int64_t rounded(double x) { return std::fabs(x) < 9.2e18 ? std::llround(x) : 0; }

// Any value other than blank or the listed negatives marks the line, so "Y", "1" or any word does;
// the check runs on lower-cased text, so "NO" is negative too.
bool marksRestriction(const std::string& cell) {
  const std::string v = util::toLower(cell);
  return !(v.empty() || v == "n" || v == "no" || v == "0" || v == "false" || v == "-" || v == "x");
}

}  // namespace

std::vector<PackingLine> extractLines(const SheetRows& rows, const ColumnMapping& m, std::optional<double> supplyRatePct) {
  std::vector<PackingLine> lines;
  // Rows start just below the header; with header index -1 every row is a goods row.
  const std::size_t first = m.headerRowIndex < 0 ? 0 : static_cast<std::size_t>(m.headerRowIndex) + 1;
  for (std::size_t r = first; r < rows.size(); ++r) {
    const auto& row = rows[r];
    PackingLine l;
    std::string code = cellAt(row, m.styleCol);
    // The style cell wins; the SKU cell is used only when the style cell is empty or its column
    // missing.
    if (code.empty()) code = cellAt(row, m.skuCol);
    // Quantities truncate, so "2.9" counts as 2; a blank, zero or negative quantity skips the row.
    l.qty = truncated(numberIn(cellAt(row, m.qtyCol)));
    if (code.empty() || l.qty <= 0) continue;
    l.color = cellAt(row, m.colorCol);
    l.size = cellAt(row, m.sizeCol);
    // Splitting is tried only when the row gave no colour and no size of its own.
    if (m.combinedSkuInStyle && l.color.empty() && l.size.empty()) {
      // "SPLSF38KU2-BK-100": the last two pieces are colour and size.
      const auto last = code.rfind('-');
      // With one hyphen, as in "AB-100", or only a leading one, before stays npos and the code
      // stays whole with colour and size empty.
      const auto before = last == std::string::npos || last == 0 ? std::string::npos : code.rfind('-', last - 1);
      if (before != std::string::npos) {
        l.size = code.substr(last + 1);
        l.color = code.substr(before + 1, last - before - 1);
        code = code.substr(0, before);
      }
    }
    // Upper-casing after the split makes codes that differ only in case the same style.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    l.style = code;
    l.name = cellAt(row, m.nameCol);
    l.brand = cellAt(row, m.brandCol);
    l.tagPrice = rounded(numberIn(cellAt(row, m.tagPriceCol)));
    // Cost comes from the form's rate, else a non-empty cost cell, else the row's rate cell ("35%"
    // reads as 35); with none it stays 0. A 39000 tag at 35 percent costs 13650.
    if (supplyRatePct) {
      l.costPrice = rounded(static_cast<double>(l.tagPrice) * *supplyRatePct / 100.0);
    } else if (m.costPriceCol >= 0 && !cellAt(row, m.costPriceCol).empty()) {
      l.costPrice = rounded(numberIn(cellAt(row, m.costPriceCol)));
    } else if (m.supplyRateCol >= 0) {
      l.costPrice = rounded(static_cast<double>(l.tagPrice) * numberIn(cellAt(row, m.supplyRateCol)) / 100.0);
    }
    l.restricted = marksRestriction(cellAt(row, m.restrictCol));
    lines.push_back(std::move(l));
  }
  return lines;
}

}  // namespace devcloud
