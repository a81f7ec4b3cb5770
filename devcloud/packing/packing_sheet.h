// Reading packing-list sheets: CSV text, the header layouts the cloud knows, the column mapping
// (the form the workstation's sheet analysis returns) and the goods lines under it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "devcloud/packing/packing_previews.h"

namespace devcloud {

using SheetRows = std::vector<std::vector<std::string>>;

// RFC 4180 CSV: quoted cells may hold separators, quotes and line ends. A UTF-8 byte order mark is
// dropped; the separator is the comma unless the first line holds more tabs or semicolons.
[[nodiscard]] SheetRows parseCsv(std::string_view text);

// Column positions counted from 0; -1 for a column the sheet lacks.
struct ColumnMapping {
  int headerRowIndex = -1;
  int styleCol = -1, skuCol = -1, nameCol = -1, brandCol = -1, colorCol = -1, sizeCol = -1, qtyCol = -1;
  int tagPriceCol = -1, costPriceCol = -1, supplyRateCol = -1, palletCol = -1, boxCol = -1, restrictCol = -1;
  bool combinedSkuInStyle = false;  // style (or SKU) cells carry style, colour and size together
  std::string formatTitle;
};

// The mapping of a sheet whose header row (among its first rows) is made of known column names
// and names at least a code and a quantity column; nullopt for an unknown layout.
[[nodiscard]] std::optional<ColumnMapping> recognizeLayout(const SheetRows& rows);

// A mapping in its JSON form ("header_row_index", "style_col", ...); nullopt and the reason when a
// member has the wrong type or it names no code or quantity column.
[[nodiscard]] std::optional<ColumnMapping> mappingFromJson(const nlohmann::json& j, std::string* error);

// The goods lines under the header. `supplyRatePct`, when given, prices the cost as that share of
// the tag price, ahead of the sheet's own cost or rate columns. Lines without a code or quantity
// are skipped.
[[nodiscard]] std::vector<PackingLine> extractLines(const SheetRows& rows, const ColumnMapping& m,
                                                    std::optional<double> supplyRatePct);

}  // namespace devcloud
