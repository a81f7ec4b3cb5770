// Packing-list files as sheets of text cells: CSV, Excel workbooks (.xlsx, .xlsm) and zip archives
// holding them. Uploads come from anyone who can reach the cloud, so every reader stops with a
// clear error once the input outgrows the limits below, before it costs more than that.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devcloud/packing/packing_sheet.h"

namespace devcloud {

struct UploadLimits {
  std::size_t maxEntryBytes = 48u << 20;   // one unpacked member of an archive
  std::size_t maxTotalBytes = 128u << 20;  // all unpacked members of one upload file
  std::size_t maxEntries = 4000;           // members of one archive
  std::size_t maxRows = 20000;             // rows of one sheet
  std::size_t maxColumns = 1024;           // columns of one row
  std::size_t maxSheets = 64;              // sheets of one upload file
};

struct NamedSheet {
  std::string fileName;   // the upload's name, or "archive.zip/member.xlsx" for a member of a zip
  std::string sheetName;  // the workbook's sheet name; "Sheet1" for CSV
  SheetRows rows;
};

// Every sheet of an uploaded file, chosen by its extension (.csv/.txt, .xlsx/.xlsm, .zip); a zip
// is opened one level deep. nullopt and a Korean reason for an unsupported, damaged or oversized
// file.
[[nodiscard]] std::optional<std::vector<NamedSheet>> readUploadSheets(const std::string& fileName, std::string_view data,
                                                                      std::string* error, const UploadLimits& limits = {});

// The sheets of one workbook, in workbook order, every cell as text: shared and inline strings,
// numbers in their shortest form, date-formatted numbers as "YYYY-MM-DD" (with " HH:MM:SS" when
// they carry a time), booleans as "TRUE"/"FALSE".
[[nodiscard]] std::optional<std::vector<std::pair<std::string, SheetRows>>> readWorkbook(std::string_view data,
                                                                                        std::string* error,
                                                                                        const UploadLimits& limits = {});

}  // namespace devcloud
