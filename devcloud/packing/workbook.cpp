/*
 * Turns uploaded files into named sheets of text rows: CSV files directly, .xlsx and .xlsm
 * workbooks by reading their zip parts through expat, and zips of these one level deep. For a
 * workbook, the workbook part lists the sheets, the relationships part resolves each to a
 * worksheet path, and shared strings and styles are read before any sheet, since each SheetPart
 * looks up string indexes and date styles while it streams cells. Every XML part is parsed as it
 * unpacks, and any reader can halt the parse by setting failure. UploadLimits bound entries,
 * bytes, rows, columns and sheets throughout.
 */
#include "devcloud/packing/workbook.h"

#include <expat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "devcloud/packing/zip_archive.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// ---- XML through expat, element and attribute names without their namespace prefix ----

class XmlReader {
 public:
  virtual ~XmlReader() = default;
  // Handlers get the element name without prefix and expat's attribute array of alternating names
  // and values, ended by a null pointer.
  virtual void start(std::string_view name, const char** attrs) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  std::string failure;  // set by a handler to stop the parse
};

// Drops any namespace prefix, so "x:row" and "row" match alike and the attribute "r:id" is found
// as "id".
std::string_view local(const char* name) {
  std::string_view n(name);
  const auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// First attribute with that local name; an absent one gives an empty view, which callers treat as
// not set (atoi of it gives 0).
std::string_view attr(const char** attrs, std::string_view name) {
  for (int i = 0; attrs[i] != nullptr; i += 2) {
    if (local(attrs[i]) == name) return attrs[i + 1];
  }
  return {};
}

// Lets unique_ptr free the expat parser on every return path of parseMember.
struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Parses member `name` of the archive as it unpacks. Workbook parts never need a document type
// declaration, so one is refused outright: no entity expansion can blow up.
bool parseMember(ZipArchive& zip, const std::string& name, XmlReader& reader, const UploadLimits& limits,
                 std::string* error) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  XML_Parser p = parser.get();
  // expat hands callbacks only the user-data pointer, so the parser travels with the reader to let
  // a handler stop the parse.
  struct Ctx {
    XML_Parser p;
    XmlReader* r;
  } ctx{p, &reader};
  XML_SetUserData(p, &ctx);
  XML_SetElementHandler(
      p,
      [](void* u, const XML_Char* n, const XML_Char** a) {
        auto* c = static_cast<Ctx*>(u);
        c->r->start(local(n), a);
        // Checked after every start and end, so the first failure a reader records halts expat
        // before more elements arrive.
        if (!c->r->failure.empty()) XML_StopParser(c->p, XML_FALSE);
      },
      [](void* u, const XML_Char* n) {
        auto* c = static_cast<Ctx*>(u);
        c->r->end(local(n));
        if (!c->r->failure.empty()) XML_StopParser(c->p, XML_FALSE);
      });
  // Text may arrive split over several calls, so readers append rather than assign.
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* s, int len) {
    static_cast<Ctx*>(u)->r->text(std::string_view(s, static_cast<std::size_t>(len)));
  });
  XML_SetStartDoctypeDeclHandler(p, [](void* u, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Ctx*>(u);
    c->r->failure = "문서형 선언(DTD)이 들어 있는 XML은 읽지 않습니다.";
    XML_StopParser(c->p, XML_FALSE);
  });
  // Stopping the parser also makes XML_Parse fail, so xmlBroken is set only when no reader failure
  // explains it, telling corrupt XML from a reader's refusal.
  bool xmlBroken = false;
  const bool read = zip.read(
      name, limits.maxEntryBytes, limits.maxTotalBytes,
      [&](std::string_view chunk) {
        // Returning false from the chunk callback stops zip.read early, and it then reports false.
        if (XML_Parse(p, chunk.data(), static_cast<int>(chunk.size()), XML_FALSE) != XML_STATUS_OK) {
          xmlBroken = reader.failure.empty();
          return false;
        }
        return true;
      },
      error);
  // A reader's own failure is reported ahead of any XML or unpacking error.
  if (!reader.failure.empty()) {
    *error = name + ": " + reader.failure;
    return false;
  }
  // The closing call with isFinal set runs only after the member unpacked in full, and catches a
  // document cut off mid-element.
  if (xmlBroken || (read && XML_Parse(p, "", 0, XML_TRUE) != XML_STATUS_OK)) {
    if (!reader.failure.empty()) {
      *error = name + ": " + reader.failure;
    } else {
      *error = name + "의 XML이 손상되었습니다 (" + XML_ErrorString(XML_GetErrorCode(p)) + ").";
    }
    return false;
  }
  // When unpacking failed without an XML fault this is false, leaving the error text zip.read was
  // handed.
  return read;
}

// ---- workbook parts ----

struct SheetRef {
  std::string name;
  std::string relId;
};

// Collects sheets in workbook order with the relationship id from "r:id", and whether serial dates
// count from the 1904 origin.
struct WorkbookPart : XmlReader {
  std::vector<SheetRef> sheets;
  bool date1904 = false;
  void start(std::string_view n, const char** a) override {
    if (n == "sheet") sheets.push_back({std::string(attr(a, "name")), std::string(attr(a, "id"))});
    if (n == "workbookPr") {
      const auto v = attr(a, "date1904");
      date1904 = v == "1" || v == "true";
    }
  }
  void end(std::string_view) override {}
};

// Maps each relationship Id to its Target path; a repeated Id keeps the last target.
struct RelsPart : XmlReader {
  std::map<std::string, std::string> targets;
  void start(std::string_view n, const char** a) override {
    if (n == "Relationship") targets[std::string(attr(a, "Id"))] = std::string(attr(a, "Target"));
  }
  void end(std::string_view) override {}
};

// Rich text runs join into one text; phonetic guides (rPh) are not part of the value.
struct SharedStringsPart : XmlReader {
  std::vector<std::string> strings;
  std::string current;
  bool inT = false;
  int inPhonetic = 0;
  void start(std::string_view n, const char**) override {
    if (n == "si") current.clear();
    if (n == "rPh") ++inPhonetic;
    if (n == "t") inT = true;
  }
  void end(std::string_view n) override {
    if (n == "t") inT = false;
    if (n == "rPh") --inPhonetic;
    // Each si is appended as it closes, so a string's position in strings is the index that type
    // "s" cells give.
    if (n == "si") strings.push_back(std::move(current));
  }
  void text(std::string_view s) override {
    if (inT && inPhonetic == 0) current.append(s);
  }
};

// Which cell styles show a number as a date or time.
struct StylesPart : XmlReader {
  std::map<int, std::string> customFormats;
  std::vector<int> xfFormat;  // cellXfs index -> numFmtId
  bool inCellXfs = false;
  void start(std::string_view n, const char** a) override {
    if (n == "numFmt") {
      customFormats[std::atoi(std::string(attr(a, "numFmtId")).c_str())] = std::string(attr(a, "formatCode"));
    }
    if (n == "cellXfs") inCellXfs = true;
    // Only xf entries inside cellXfs are kept, in order, because a cell's s attribute indexes that
    // list; counting the xf entries of cellStyleXfs would shift the indexes.
    if (n == "xf" && inCellXfs) xfFormat.push_back(std::atoi(std::string(attr(a, "numFmtId")).c_str()));
  }
  void end(std::string_view n) override {
    if (n == "cellXfs") inCellXfs = false;
  }
};

// Decides whether a custom number format shows a date or time: any d, m, y, h or s outside quoted
// literals, backslash escapes and bracketed sections counts. "yyyy-mm-dd" and "h:mm" are dates,
// "#,##0" is not, and "[Red]0" is not, since letters inside brackets are skipped.
bool isDateFormatCode(std::string_view code) {
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '[') ++bracket;
    if (c == ']') bracket = std::max(0, bracket - 1);
    if (bracket > 0) continue;
    switch (c) {
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y': case 'h': case 'H': case 's': case 'S': return true;
      default: break;
    }
  }
  return false;
}

// Returns the cellXfs indexes whose format shows a date. A custom format with the same id decides
// over the built-in ranges, so a redefined id 14 without date letters reads as a number.
std::set<int> dateStyles(const StylesPart& styles) {
  std::set<int> out;
  for (std::size_t i = 0; i < styles.xfFormat.size(); ++i) {
    const int id = styles.xfFormat[i];
    // Built-in date and time formats, the Korean and other East Asian ones included.
    bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    if (auto it = styles.customFormats.find(id); it != styles.customFormats.end()) date = isDateFormatCode(it->second);
    if (date) out.insert(static_cast<int>(i));
  }
  return out;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// A time is added only when the fraction leaves a nonzero number of seconds: 45000.5 gives day
// 45000 and 43200 seconds, printed as 12:00:00.
std::string serialToDate(double serial, bool date1904) {
  if (!(serial >= 0 && serial < 2958466)) return {};  // beyond 9999-12-31: leave the number
  long long days = static_cast<long long>(std::floor(serial));
  // Fractions round to whole seconds; a value so close to the next day that it rounds to 86400
  // moves to that day with no time shown.
  auto seconds = static_cast<long long>(std::llround((serial - static_cast<double>(days)) * 86400.0));
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Serial 0 is 1899-12-31 (1900 system, which counts a 29 February 1900 that never was) or
  // 1904-01-01; 1899-12-30 is day -25569 since 1970.
  long long unix = date1904 ? days - 24107 : (days >= 61 ? days - 25569 : days - 25568);
  int y = 0, m = 0, d = 0;
  civilFromDays(unix, &y, &m, &d);
  char buf[64];
  if (seconds == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld", y, m, d, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  }
  return buf;
}

// Gives cell numbers in short form: "3.0" becomes "3", "0.1" stays "0.1" through %.15g instead of
// showing binary noise, and text strtod cannot read whole, or inf and nan, comes back unchanged.
std::string numberText(const std::string& v) {
  char* end = nullptr;
  const double x = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || *end != '\0' || !std::isfinite(x)) return v;
  // Whole values below 1e15 print as integers; larger ones go through %.15g, which may use
  // exponent form.
  if (x == std::floor(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<long long>(x));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

// "AB12" -> column 27 (from 0); -1 when the reference has no letters.
int columnOf(std::string_view ref) {
  int col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    col = col * 26 + (ref[i] - 'A' + 1);
    // Stops runaway references before int overflows; a reference starting with a lower-case letter
    // or a digit gives -1, and the caller falls back to the next column.
    if (col > 1 << 20) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

// Streams one worksheet into rows. It holds references to the shared strings, date styles and
// limits, which must outlive it; readWorkbookFrom keeps them as locals around each sheet.
struct SheetPart : XmlReader {
  const std::vector<std::string>& shared;
  const std::set<int>& dates;
  bool date1904;
  const UploadLimits& limits;
  std::string sheetName;
  SheetRows rows;

  // Position and value of the row and cell being read, reset as each row or cell element starts.
  std::size_t rowIndex = 0;
  bool inRow = false;
  int nextCol = 0;
  int col = 0;
  std::string type;
  int style = -1;
  bool inValue = false, inInline = false, inT = false, hasValue = false;
  int phonetic = 0;  // inside a phonetic guide (rPh), which is not part of the value
  std::string value;

  SheetPart(const std::vector<std::string>& s, const std::set<int>& d, bool d1904, const UploadLimits& l, std::string n)
      : shared(s), dates(d), date1904(d1904), limits(l), sheetName(std::move(n)) {}

  void start(std::string_view n, const char** a) override {
    if (n == "row") {
      const auto r = attr(a, "r");
      // Row numbers count from 1; 0 and below (down to the lowest long long) are refused below.
      const long long number = r.empty() ? 0 : std::atoll(std::string(r).c_str());
      const long long want = r.empty() ? static_cast<long long>(rows.size()) : (number < 1 ? -1 : number - 1);
      if (want < 0 || static_cast<std::size_t>(want) >= limits.maxRows) {
        failure = "시트 [" + sheetName + "]의 행이 너무 많습니다 (최대 " + std::to_string(limits.maxRows) + "행).";
        return;
      }
      rowIndex = static_cast<std::size_t>(want);
      // Rows grow to the numbered row, filling skipped rows with empty ones: rows 1 and 5 alone
      // give five rows, three of them empty. A repeated or lower number writes into an earlier
      // row.
      if (rows.size() <= rowIndex) rows.resize(rowIndex + 1);
      inRow = true;
      nextCol = 0;
    } else if (n == "c" && inRow) {
      const int c = columnOf(attr(a, "r"));
      // A cell without a usable reference takes the column after the previous cell of the row.
      col = c >= 0 ? c : nextCol;
      nextCol = col + 1;
      type = std::string(attr(a, "t"));
      const auto s = attr(a, "s");
      style = s.empty() ? -1 : std::atoi(std::string(s).c_str());
      value.clear();
      // hasValue turns true only at v or is, so a cell element carrying only a style leaves the
      // row untouched.
      hasValue = false;
    } else if (n == "v") {
      inValue = true;
      hasValue = true;
    } else if (n == "is") {
      inInline = true;
      hasValue = true;
    } else if (n == "t" && inInline && phonetic == 0) {
      inT = true;
    } else if (n == "rPh") {
      ++phonetic;
    }
  }

  void end(std::string_view n) override {
    if (n == "v") inValue = false;
    if (n == "t") inT = false;
    if (n == "rPh") --phonetic;
    if (n == "is") inInline = false;
    if (n == "row") inRow = false;
    // Cells are stored as they close, and only inside a row and with a value.
    if (n != "c" || !inRow || !hasValue) return;
    if (static_cast<std::size_t>(col) >= limits.maxColumns) {
      failure = "시트 [" + sheetName + "]의 열이 너무 많습니다 (최대 " + std::to_string(limits.maxColumns) + "열).";
      return;
    }
    auto& row = rows[rowIndex];
    // Skipped columns become empty strings: a lone cell C1 makes a row of three.
    if (row.size() <= static_cast<std::size_t>(col)) row.resize(static_cast<std::size_t>(col) + 1);
    row[static_cast<std::size_t>(col)] = cellText();
  }

  void text(std::string_view s) override {
    if (inValue || (inInline && inT)) value.append(s);
  }

  std::string cellText() {
    if (type == "s") {
      // A shared-string index past the table gives an empty cell.
      const auto i = std::strtoul(value.c_str(), nullptr, 10);
      return i < shared.size() ? shared[i] : std::string();
    }
    // Inline, formula-string and error cells keep their text as written.
    if (type == "inlineStr" || type == "str" || type == "e") return value;
    if (type == "b") return value == "1" ? "TRUE" : "FALSE";
    // ISO date cells: the 'T' becomes a blank, and a time of exactly midnight is cut off, leaving
    // the date alone.
    if (type == "d") {
      auto v = value;
      if (const auto t = v.find('T'); t != std::string::npos) {
        v[t] = ' ';
        if (util::endsWith(v, " 00:00:00")) v.resize(t);
      }
      return v;
    }
    // Numbers in a date style become date text; a value that is not a plain number, or lies
    // outside serialToDate's range, falls through to numberText.
    if (style >= 0 && dates.count(style) != 0) {
      char* end = nullptr;
      const double x = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && *end == '\0') {
        auto d = serialToDate(x, date1904);
        if (!d.empty()) return d;
      }
    }
    return numberText(value);
  }
};

// "worksheets/sheet1.xml" relative to xl/, or "/xl/worksheets/sheet1.xml" from the root.
std::string resolveTarget(const std::string& target) {
  // Paths without a leading slash go under xl/; ".." removes the previous piece and "." and empty
  // pieces are skipped, so "../xl/worksheets/a.xml" also gives "xl/worksheets/a.xml".
  std::vector<std::string> parts;
  if (target.empty() || target.front() != '/') parts.emplace_back("xl");
  std::size_t start = 0;
  // The <= lets the piece after the last slash, or a target without slashes, be handled before the
  // loop ends.
  while (start <= target.size()) {
    auto end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    const auto piece = target.substr(start, end - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Lower-cased extension with its dot: "List.XLSX" gives ".xlsx", and a name without a dot gives an
// empty string.
std::string lowerExt(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : util::toLower(name.substr(dot));
}

// Reads the workbook part, then the optional relationships, shared strings and styles, since each
// sheet's reader needs the strings and date styles before its cells arrive; then each listed sheet
// in workbook order. Any failing part ends the read with its error.
std::optional<std::vector<std::pair<std::string, SheetRows>>> readWorkbookFrom(ZipArchive& zip, std::string* error,
                                                                                const UploadLimits& limits) {
  if (!zip.has("xl/workbook.xml")) {
    *error = "엑셀 통합문서(xl/workbook.xml)가 아닙니다.";
    return std::nullopt;
  }
  WorkbookPart book;
  if (!parseMember(zip, "xl/workbook.xml", book, limits, error)) return std::nullopt;
  RelsPart rels;
  // Without relationships every sheet falls back to the numbered sheetN path below.
  if (zip.has("xl/_rels/workbook.xml.rels") && !parseMember(zip, "xl/_rels/workbook.xml.rels", rels, limits, error)) {
    return std::nullopt;
  }
  SharedStringsPart shared;
  if (zip.has("xl/sharedStrings.xml") && !parseMember(zip, "xl/sharedStrings.xml", shared, limits, error)) {
    return std::nullopt;
  }
  StylesPart styles;
  if (zip.has("xl/styles.xml") && !parseMember(zip, "xl/styles.xml", styles, limits, error)) return std::nullopt;
  const auto dates = dateStyles(styles);
  // The sheet count is checked before any worksheet is parsed.
  if (book.sheets.size() > limits.maxSheets) {
    *error = "시트가 너무 많습니다 (최대 " + std::to_string(limits.maxSheets) + "개).";
    return std::nullopt;
  }
  std::vector<std::pair<std::string, SheetRows>> out;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const auto& ref = book.sheets[i];
    std::string path;
    if (auto it = rels.targets.find(ref.relId); it != rels.targets.end()) path = resolveTarget(it->second);
    // The fallback counts from 1 in workbook order: the third listed sheet reads
    // xl/worksheets/sheet3.xml.
    if (path.empty()) path = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    if (!zip.has(path)) continue;  // a chart sheet or a missing part holds no goods lines
    SheetPart sheet(shared.strings, dates, book.date1904, limits, ref.name);
    if (!parseMember(zip, path, sheet, limits, error)) return std::nullopt;
    out.emplace_back(ref.name, std::move(sheet.rows));
  }
  return out;
}

bool isWorkbookName(const std::string& ext) { return ext == ".xlsx" || ext == ".xlsm"; }
bool isCsvName(const std::string& ext) { return ext == ".csv" || ext == ".txt"; }

// A CSV file is one sheet named "Sheet1"; the row limit is checked after the whole text is split.
bool addCsv(const std::string& fileName, std::string_view data, std::vector<NamedSheet>& out, std::string* error,
            const UploadLimits& limits) {
  auto rows = parseCsv(data);
  if (rows.size() > limits.maxRows) {
    *error = fileName + ": 행이 너무 많습니다 (최대 " + std::to_string(limits.maxRows) + "행).";
    return false;
  }
  out.push_back({fileName, "Sheet1", std::move(rows)});
  return true;
}

// Puts the file name in front of the workbook's error, so a failing workbook inside a zip names
// its member.
bool addWorkbook(const std::string& fileName, ZipArchive& zip, std::vector<NamedSheet>& out, std::string* error,
                 const UploadLimits& limits) {
  auto sheets = readWorkbookFrom(zip, error, limits);
  if (!sheets) {
    *error = fileName + ": " + *error;
    return false;
  }
  for (auto& [name, rows] : *sheets) out.push_back({fileName, name, std::move(rows)});
  return true;
}

}  // namespace

// Reads a workbook from raw bytes; unlike readUploadSheets it puts no file name in front of
// errors.
std::optional<std::vector<std::pair<std::string, SheetRows>>> readWorkbook(std::string_view data, std::string* error,
                                                                            const UploadLimits& limits) {
  auto zip = ZipArchive::open(data, limits.maxEntries, error);
  if (!zip) return std::nullopt;
  return readWorkbookFrom(*zip, error, limits);
}

// Dispatches on the lower-cased extension: .csv and .txt are split as CSV, .xlsx and .xlsm read as
// workbooks, and .zip as a bundle of those; any other extension is refused. Sheets come back with
// their file and sheet names for the caller to key by.
std::optional<std::vector<NamedSheet>> readUploadSheets(const std::string& fileName, std::string_view data,
                                                        std::string* error, const UploadLimits& limits) {
  const auto ext = lowerExt(fileName);
  std::vector<NamedSheet> out;
  if (isCsvName(ext)) {
    if (!addCsv(fileName, data, out, error, limits)) return std::nullopt;
    return out;
  }
  if (!isWorkbookName(ext) && ext != ".zip") {
    *error = "지원하지 않는 파일 형식입니다 (.xlsx, .xlsm, .csv, .zip): " + fileName;
    return std::nullopt;
  }
  auto zip = ZipArchive::open(data, limits.maxEntries, error);
  if (!zip) {
    *error = fileName + ": " + *error;
    return std::nullopt;
  }
  if (isWorkbookName(ext)) {
    if (!addWorkbook(fileName, *zip, out, error, limits)) return std::nullopt;
    return out;
  }
  // A zip of packing lists: its workbooks and CSV files, one level deep.
  std::size_t used = 0;
  // Directories, macOS metadata entries and members of other types, nested zips included, are
  // skipped.
  for (const auto& member : zip->names()) {
    const auto memberExt = lowerExt(member);
    if (member.back() == '/' || util::startsWith(member, "__MACOSX/")) continue;
    if (!isWorkbookName(memberExt) && !isCsvName(memberExt)) continue;
    auto bytes = zip->readAll(member, limits.maxEntryBytes, limits.maxTotalBytes, error);
    if (!bytes) {
      *error = fileName + ": " + *error;
      return std::nullopt;
    }
    // used counts the bytes unpacked so far: each member read here, plus what an inner workbook
    // unpacks.
    used += bytes->size();
    const std::string name = fileName + "/" + member;
    if (isCsvName(memberExt)) {
      if (!addCsv(name, *bytes, out, error, limits)) return std::nullopt;
    } else {
      auto inner = ZipArchive::open(*bytes, limits.maxEntries, error);
      if (!inner) {
        *error = name + ": " + *error;
        return std::nullopt;
      }
      // The inner workbook unpacks under what is left of the upload's budget.
      UploadLimits left = limits;
      // With a budget of 100 units and 30 already unpacked, the inner workbook gets 70; once used
      // reaches the budget it gets 0.
      left.maxTotalBytes = limits.maxTotalBytes > used ? limits.maxTotalBytes - used : 0;
      if (!addWorkbook(name, *inner, out, error, left)) return std::nullopt;
      used += inner->unpacked();
    }
    // The sheet limit is checked after each member, counting the sheets of all members so far.
    if (out.size() > limits.maxSheets) {
      *error = fileName + ": 시트가 너무 많습니다 (최대 " + std::to_string(limits.maxSheets) + "개).";
      return std::nullopt;
    }
  }
  // A zip with no usable members is refused rather than read as empty.
  if (out.empty()) {
    *error = fileName + ": 압축 파일 안에 읽을 수 있는 패킹리스트(.xlsx, .xlsm, .csv)가 없습니다.";
    return std::nullopt;
  }
  return out;
}

}  // namespace devcloud
