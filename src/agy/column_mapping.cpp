/*
 * Turns the mapping object the tool replies with into LocalPackingColumnMapping, and back again.
 * One table of key and member-pointer pairs drives both directions for the integer members, so
 * toJson and decodeColumnMapping agree on keys and order. The boolean and the title are handled
 * separately after the table. Failures come back as text in the variant rather than as exceptions.
 */
#include "agy/column_mapping.h"

#include <array>
#include <limits>

#include "json/decode.h"

namespace agy {

namespace {

using Json = nlohmann::json;

// A number is named with its value: it is the tool's reply about a sheet's columns, never a credential.
std::string mismatch(const Json& v, const char* key, std::string_view wanted) {
  const std::string found = v.is_number() ? "the number " + v.dump() : std::string(json::kindPhrase(v));
  return json::mismatchText(key, found, wanted);
}

struct IntField {
  const char* key;
  std::int64_t LocalPackingColumnMapping::*member;
};

// The order here sets the key order toJson writes; a new integer member needs an entry here, and
// the array size must match the entry count.
constexpr std::array<IntField, 14> kIntFields{{
    {"header_row_index", &LocalPackingColumnMapping::headerRowIndex},
    {"style_col", &LocalPackingColumnMapping::styleCol},
    {"sku_col", &LocalPackingColumnMapping::skuCol},
    {"name_col", &LocalPackingColumnMapping::nameCol},
    {"brand_col", &LocalPackingColumnMapping::brandCol},
    {"color_col", &LocalPackingColumnMapping::colorCol},
    {"size_col", &LocalPackingColumnMapping::sizeCol},
    {"qty_col", &LocalPackingColumnMapping::qtyCol},
    {"tag_price_col", &LocalPackingColumnMapping::tagPriceCol},
    {"cost_price_col", &LocalPackingColumnMapping::costPriceCol},
    {"supply_rate_col", &LocalPackingColumnMapping::supplyRateCol},
    {"pallet_col", &LocalPackingColumnMapping::palletCol},
    {"box_col", &LocalPackingColumnMapping::boxCol},
    {"restrict_col", &LocalPackingColumnMapping::restrictCol},
}};

}  // namespace

json::Ordered toJson(const LocalPackingColumnMapping& m) {
  json::Ordered out = json::Ordered::object();
  for (const auto& f : kIntFields) out[f.key] = m.*(f.member);
  out["combined_sku_in_style"] = m.combinedSkuInStyle;
  out["format_title"] = m.formatTitle;
  return out;
}

std::string jsonErrorText(std::string_view input, const std::exception& e) {
  // Empty or all-blank input reports that the text ends early, instead of using the library's
  // message.
  if (input.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::string(json::kTextEndsEarly);
  std::string text = e.what();
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (!text.empty() && text[0] == '[') {
    auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

std::variant<LocalPackingColumnMapping, std::string> decodeColumnMapping(std::string_view text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return jsonErrorText(text, e);
  }
  if (!doc.is_object()) return json::mismatchText("the column mapping", json::kindPhrase(doc), "an object");

  LocalPackingColumnMapping m;
  for (const auto& f : kIntFields) {
    auto it = doc.find(f.key);
    if (it == doc.end() || it->is_null()) continue;
    // Signed integers such as -1 are taken as they are. Unsigned ones are taken only up to the
    // int64 maximum, so 9223372036854775808 falls to the error branch, as do 3.0 and true.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      m.*(f.member) = it->get<std::int64_t>();
    } else if (it->is_number_unsigned() &&
               it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      m.*(f.member) = static_cast<std::int64_t>(it->get<std::uint64_t>());
    } else {
      // The message names a found number with its value, for example "the number 2.5".
      return mismatch(*it, f.key, "a whole number");
    }
  }
  // The boolean and the title follow the same rule as the integers: absent or null keeps the
  // default, and any other wrong type fails.
  if (auto it = doc.find("combined_sku_in_style"); it != doc.end() && !it->is_null()) {
    if (!it->is_boolean()) return mismatch(*it, "combined_sku_in_style", "a boolean");
    m.combinedSkuInStyle = it->get<bool>();
  }
  if (auto it = doc.find("format_title"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return mismatch(*it, "format_title", "a string");
    m.formatTitle = it->get<std::string>();
  }
  return m;
}

}  // namespace agy
