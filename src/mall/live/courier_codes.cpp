#include "mall/live/courier_codes.h"

#include <array>

#include "mall/live/market_errors.h"
#include "util/strings.h"

namespace mall::live {

namespace {

struct Courier {
  std::string_view product;  // the invoice screens' code
  std::string_view coupang;  // deliveryCompanyCode
  std::string_view naver;    // deliveryCompanyCode
  std::string_view elevenSt; // dlvEtprsCd; "" where no public source names one
};

// Coupang and Naver share their codes for these five (Lotte keeps its old name HYUNDAI at both).
// 11st's five-digit codes are known only for CJ; the others wait for the seller guide.
constexpr std::array<Courier, 5> kCouriers{{
    {"CJ", "CJGLS", "CJGLS", "00034"},
    {"HANJIN", "HANJIN", "HANJIN", ""},
    {"LOTTE", "HYUNDAI", "HYUNDAI", ""},
    {"POST", "EPOST", "EPOST", ""},
    {"LOGEN", "KGB", "KGB", ""},
}};

std::string_view codeAt(const Courier& c, std::string_view marketplace) {
  if (marketplace == "COUPANG") return c.coupang;
  if (marketplace == "NAVER_SMARTSTORE") return c.naver;
  if (marketplace == "11ST") return c.elevenSt;
  return {};
}

}  // namespace

std::optional<std::string> marketCourierCode(std::string_view marketplace, std::string_view courier) {
  const std::string_view wanted = util::trim(courier);
  for (const auto& c : kCouriers) {
    const std::string_view code = codeAt(c, marketplace);
    if (code.empty()) continue;
    if (util::iequals(wanted, c.product) || util::iequals(wanted, code)) return std::string(code);
  }
  return std::nullopt;
}

std::string unknownCourierText(std::string_view marketplace, std::string_view courier) {
  const std::string_view name = marketplace == "COUPANG"            ? kCoupangName
                                : marketplace == "NAVER_SMARTSTORE" ? kNaverName
                                                                    : kElevenStreetName;
  return std::string(name) + ": 이 마켓에 등록되지 않은 택배사 코드입니다 (" + std::string(courier) +
         "). 송장을 보내지 않았습니다.";
}

}  // namespace mall::live
