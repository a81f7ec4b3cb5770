// Naver's issued access tokens: 3 hours each, and the same token again while at least 30 minutes
// of it are left. Kept in memory: a restarted stand-in makes every caller ask again, as a token
// the real service forgot would.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace marketplaces {

inline constexpr std::int64_t kNaverTokenSeconds = 10800;
inline constexpr std::int64_t kNaverTokenReuseSeconds = 1800;

struct IssuedToken {
  std::string token;
  std::int64_t expiresAtMs = 0;
};

class NaverTokens {
 public:
  // One token per (client, type, account id).
  IssuedToken issue(const std::string& clientId, const std::string& type, const std::string& accountId, std::int64_t nowMs);
  // The client_id of a token that has not expired.
  [[nodiscard]] std::optional<std::string> clientOf(std::string_view token, std::int64_t nowMs);
  void clear();

 private:
  struct Held {
    std::string clientId;
    std::int64_t expiresAtMs;
  };
  std::mutex mu_;
  std::map<std::string, IssuedToken> current_;    // by client + type + account id
  std::map<std::string, Held, std::less<>> all_;  // by token; older ones stay valid until they expire
};

}  // namespace marketplaces
