/*
 * Picks a warehouse code by fixed rules tried in order: code or model suffixes first, then the
 * brand lists. A suffix therefore wins over the brand, and an unmatched product gets "".
 */
#include "devcloud/products/warehouse_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "util/strings.h"

namespace devcloud {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

template <std::size_t N>
bool oneOf(std::string_view brand, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), brand) != names.end();
}

constexpr std::array<std::string_view, 3> kDongkwang{"숲", "비지트인뉴욕", "스위트숲"};
constexpr std::array<std::string_view, 5> kWtoBrands{"팬암", "풋볼스탠다드", "오프닝프로젝트", "볼란테", "피스워커"};
constexpr std::array<std::string_view, 6> kKjBrands{"까스텔바작", "코몽트", "트렉스타", "타미힐피거", "언더아머", "머렐"};
constexpr std::array<std::string_view, 6> kTrgBrands{"에블린", "미쏘", "로엠", "슈펜", "게스키즈", "뉴발란스키즈"};

}  // namespace

std::string inferWarehouse(std::string_view gid, std::string_view model, std::string_view brand) {
  // Only the code and model are upper-cased, so "-t" still matches. The brand is compared as
  // given, both for its "-O" suffix and against the lists.
  const std::string g = upper(gid), m = upper(model);
  auto suffix = [&](std::string_view s) { return util::endsWith(g, s) || util::endsWith(m, s); };
  if (suffix("-T") || util::endsWith(brand, "-O")) return "TRG";
  // Order decides overlaps: a model "AB-K" whose brand sits in the TRG list still gives "KJ".
  if (suffix("-K")) return "KJ";
  if (suffix("-W")) return "WTO";
  if (oneOf(brand, kDongkwang)) return "DONGKWANG";
  if (oneOf(brand, kWtoBrands)) return "WTO";
  if (oneOf(brand, kKjBrands)) return "KJ";
  if (oneOf(brand, kTrgBrands)) return "TRG";
  return "";
}

}  // namespace devcloud
