// The cloud stand-in's readers of uploaded packing-list files: Excel workbooks, zip archives of
// them and CSV, by file name. Input, chosen by its first byte:
//   'Z': the rest is a whole upload file, read as .xlsx, as .zip and as .csv;
//   otherwise: the rest holds the workbook's XML members separated by NUL bytes, in the order of
//   kMembers, packed here into a workbook, so that the sheet XML readers are reached directly.
#include <zip.h>

#include "devcloud/packing/workbook.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr const char* kMembers[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                    "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};

// A stored (uncompressed) zip of the members; empty when libzip fails.
std::string packWorkbook(std::string_view in) {
  std::vector<std::string> members;
  while (members.size() < std::size(kMembers)) {
    const auto nul = in.find('\0');
    members.emplace_back(in.substr(0, nul));
    if (nul == std::string_view::npos) break;
    in = in.substr(nul + 1);
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (src == nullptr) return {};
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (za == nullptr) {
    zip_source_free(src);
    return {};
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    zip_source_t* data = zip_source_buffer(za, members[i].data(), members[i].size(), 0);
    const zip_int64_t index = data == nullptr ? -1 : zip_file_add(za, kMembers[i], data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(za) == 0 && zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      if (zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size)) != size) out.clear();
    }
    zip_source_close(src);
  } else {
    zip_discard(za);
  }
  zip_source_free(src);
  return out;
}

void checkRead(const std::optional<std::vector<devcloud::NamedSheet>>& sheets, const std::string& error) {
  if (!sheets) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  const devcloud::UploadLimits limits;
  FUZZ_CHECK(sheets->size() <= limits.maxSheets * limits.maxEntries);
  for (const auto& s : *sheets) {
    FUZZ_CHECK(s.rows.size() <= limits.maxRows);
    for (const auto& row : s.rows) FUZZ_CHECK(row.size() <= limits.maxColumns);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::asView(data + 1, size - 1);
  if (data[0] == 'Z') {
    for (const char* name : {"upload.xlsx", "upload.zip", "upload.csv"}) {
      std::string error;
      checkRead(devcloud::readUploadSheets(name, rest, &error), error);
    }
    return 0;
  }
  const std::string book = packWorkbook(rest);
  if (book.empty()) return 0;
  std::string error;
  checkRead(devcloud::readUploadSheets("packing.xlsx", book, &error), error);
  return 0;
}
