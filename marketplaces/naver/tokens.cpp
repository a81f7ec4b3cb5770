/*
 * Issues and looks up bearer tokens under one mutex: issue keeps the newest token per caller key
 * and records every token it makes in a lookup by token text, which clientOf reads.
 */
#include "marketplaces/naver/tokens.h"

#include "marketplaces/server/fixtures.h"

namespace marketplaces {

IssuedToken NaverTokens::issue(const std::string& clientId, const std::string& type, const std::string& accountId,
                               std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  auto& cur = current_[clientId + '\n' + type + '\n' + accountId];
  // A token is reused while at least kNaverTokenReuseSeconds remain: issued at 0 ms it expires at
  // 10800000, so a call at 9000000 gets the same token and one at 9000001 gets a new one.
  if (cur.token.empty() || cur.expiresAtMs - nowMs < kNaverTokenReuseSeconds * 1000) {
    cur = {randomText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 32),
           nowMs + kNaverTokenSeconds * 1000};
    all_[cur.token] = {clientId, cur.expiresAtMs};
  }
  return cur;
}

std::optional<std::string> NaverTokens::clientOf(std::string_view token, std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  auto it = all_.find(token);
  if (it == all_.end() || it->second.expiresAtMs <= nowMs) return std::nullopt;
  return it->second.clientId;
}

void NaverTokens::clear() {
  std::lock_guard lock(mu_);
  current_.clear();
  all_.clear();
}

}  // namespace marketplaces
