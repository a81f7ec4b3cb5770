// Builds zip archives in memory with libzip, for workbook and archive fixtures that are easier to
// describe in the test than to commit: hand-written workbook XML, huge or hostile members.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace devcloud_test {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;  // name, content

inline std::string buildZip(const ZipMembers& members) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (src == nullptr) throw std::runtime_error("zip source");
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (za == nullptr) throw std::runtime_error("zip open");
  for (const auto& [name, content] : members) {
    zip_source_t* data = zip_source_buffer(za, content.data(), content.size(), 0);
    if (data == nullptr || zip_file_add(za, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip add " + name);
    }
  }
  if (zip_close(za) < 0) throw std::runtime_error("zip close");
  std::string out;
  if (zip_source_open(src) < 0) throw std::runtime_error("zip reopen");
  char buf[1 << 16];
  for (zip_int64_t n; (n = zip_source_read(src, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

// A workbook of the given parts beside the minimal workbook and relationship parts for `sheets`
// (sheet i lives in xl/worksheets/sheet<i+1>.xml).
inline ZipMembers workbookParts(const std::vector<std::pair<std::string, std::string>>& sheets,  // name, sheet XML
                                const std::string& sharedStrings = "", const std::string& styles = "") {
  std::string book = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  ZipMembers parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const auto n = std::to_string(i + 1);
    book += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i].second);
  }
  parts.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  if (!sharedStrings.empty()) parts.emplace_back("xl/sharedStrings.xml", sharedStrings);
  if (!styles.empty()) parts.emplace_back("xl/styles.xml", styles);
  return parts;
}

inline std::string sheetXml(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

}  // namespace devcloud_test
