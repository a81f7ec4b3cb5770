// Naver Commerce access tokens, one per (client id, type, account id), reused until 30 minutes
// before they expire (the token call itself hands out the same token until then). Thread-safe.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "mall/mall_adapter.h"

namespace mall::live {

inline constexpr std::chrono::minutes kNaverTokenRenewBefore{30};

class NaverTokenCache {
 public:
  [[nodiscard]] std::optional<std::string> find(const std::string& key, TimePoint now) const;
  void put(const std::string& key, std::string token, TimePoint expiresAt);
  // Forgets `token` after the marketplace refused it; a newer token put by another call stays.
  void drop(const std::string& key, const std::string& token);

 private:
  struct Entry {
    std::string token;
    TimePoint expiresAt;
  };
  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

}  // namespace mall::live
