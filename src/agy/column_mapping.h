// LocalPackingColumnMapping: which sample row holds the headers and which column holds what, as
// the Antigravity CLI reports it for one packing-list sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/encode.h"

namespace agy {

struct LocalPackingColumnMapping {
  std::int64_t headerRowIndex = 0;
  std::int64_t styleCol = 0;
  std::int64_t skuCol = 0;
  std::int64_t nameCol = 0;
  std::int64_t brandCol = 0;
  std::int64_t colorCol = 0;
  std::int64_t sizeCol = 0;
  std::int64_t qtyCol = 0;
  std::int64_t tagPriceCol = 0;
  std::int64_t costPriceCol = 0;
  std::int64_t supplyRateCol = 0;
  std::int64_t palletCol = 0;
  std::int64_t boxCol = 0;
  std::int64_t restrictCol = 0;
  bool combinedSkuInStyle = false;
  std::string formatTitle;

  bool operator==(const LocalPackingColumnMapping&) const = default;
};

// The members in field order under their JSON keys.
[[nodiscard]] json::Ordered toJson(const LocalPackingColumnMapping& m);

// Decodes one whole JSON object (white space around it only). Missing and null members stay zero,
// unknown members are ignored; a member of the wrong type, an integer member with a fraction or an
// exponent, or a value that is not an object fails. The error text says why.
[[nodiscard]] std::variant<LocalPackingColumnMapping, std::string> decodeColumnMapping(std::string_view text);

// The text of a JSON reading error, without the library's bracketed code.
[[nodiscard]] std::string jsonErrorText(std::string_view input, const std::exception& e);

}  // namespace agy
