// The adapter registry: one adapter per marketplace under a fixed key, and the rules that pick the
// adapter for a mall account.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "mall/mall_adapter.h"

namespace mall {

inline constexpr std::string_view kCoupangKey = "COUPANG";
inline constexpr std::string_view kNaverKey = "NAVER_SMARTSTORE";
inline constexpr std::string_view kElevenStreetKey = "11ST";

class AdapterManager {
 public:
  // Registers the three adapters under "COUPANG", "NAVER_SMARTSTORE" and "11ST". Tests and the
  // benchmark pass stand-ins; the product passes the simulated adapters (newAdapterManager).
  AdapterManager(std::shared_ptr<MallAdapter> coupang, std::shared_ptr<MallAdapter> naver,
                 std::shared_ptr<MallAdapter> elevenStreet);

  // The adapter for an account; never fails (Coupang is the default).
  [[nodiscard]] std::shared_ptr<MallAdapter> resolveAdapter(const Mall& account) const;

 private:
  std::map<std::string, std::shared_ptr<MallAdapter>, std::less<>> adapters_;
  mutable std::shared_mutex mu_;
};

[[nodiscard]] std::shared_ptr<AdapterManager> newAdapterManager();

// The registry key the rules choose for a platform name and a type code.
[[nodiscard]] std::string_view adapterKeyFor(std::string_view scmName, std::string_view mType);

// Upper case as Unicode simple case mapping gives it, as far as it can matter to the rules: ASCII
// letters, plus the two non-ASCII letters whose capitals are ASCII (U+0131 -> I, U+017F -> S).
// Every other character, Hangul included, is kept as it is.
[[nodiscard]] std::string upperForMatching(std::string_view text);

}  // namespace mall
