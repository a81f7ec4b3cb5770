// JSON writing with the rules the cloud and the page read us by: members of records in the order
// they were added (ordered_json), members of map-built objects (json) in ascending byte order,
// "<" ">" "&" and U+2028/U+2029 escaped, non-ASCII kept as UTF-8 (invalid bytes become U+FFFD),
// whole floating-point numbers without fraction or exponent, other floats in the shortest form
// that reads back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace json {

using Ordered = nlohmann::ordered_json;  // records: members in insertion order
using Sorted = nlohmann::json;           // map-built objects: members in ascending key order

[[nodiscard]] std::string encode(const Ordered& value);
[[nodiscard]] std::string encode(const Sorted& value);

// A JSON string literal for `text`, quotes included, with the escaping rules above.
[[nodiscard]] std::string quote(std::string_view text);

// The shortest text of a double that reads back the same (19900, 0.5, 1e+21, 1e-7).
[[nodiscard]] std::string formatFloat(double value);

}  // namespace json
