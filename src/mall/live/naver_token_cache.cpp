/*
 * Keeps one access token per key in a map guarded by one mutex. find gives a token only while now
 * is more than kNaverTokenRenewBefore before its expiry, so a caller fetches and puts a fresh one
 * in time. drop erases an entry only if it still holds the refused token.
 */
#include "mall/live/naver_token_cache.h"

namespace mall::live {

std::optional<std::string> NaverTokenCache::find(const std::string& key, TimePoint now) const {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(key);
  // With expiry at 12:00, find serves the token until just before 11:30; from 11:30 on it returns
  // nullopt, and the entry stays until put replaces it.
  if (it == entries_.end() || now >= it->second.expiresAt - kNaverTokenRenewBefore) return std::nullopt;
  return it->second.token;
}

void NaverTokenCache::put(const std::string& key, std::string token, TimePoint expiresAt) {
  std::lock_guard lock(mu_);
  entries_[key] = Entry{std::move(token), expiresAt};
}

void NaverTokenCache::drop(const std::string& key, const std::string& token) {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(key);
  if (it != entries_.end() && it->second.token == token) entries_.erase(it);
}

}  // namespace mall::live
