/*
 * Decodes form-encoded text into an ordered list of pairs and splits raw paths into segments.
 * Params::parse keeps every pair in arrival order, duplicates included, so get returns the first
 * value given for a name; pathSegments leaves its segments encoded for the caller to decode.
 */
#include "marketplaces/server/query.h"

#include "net/http_message.h"

namespace marketplaces {

std::optional<Params> Params::parse(std::string_view raw) {
  Params p;
  while (!raw.empty()) {
    const auto amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    // With no '&' left, this pair is the last one and the loop ends.
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or a trailing '&', are skipped.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    // A key with no '=' gets an empty value, so "flag" yields ("flag", "") and has("flag") is
    // true.
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // '+' is turned into a blank before percent decoding, so "%2B" still decodes to a literal '+'.
    for (auto* s : {&key, &value}) {
      for (char& c : *s) {
        if (c == '+') c = ' ';
      }
    }
    std::string k, v;
    // One malformed escape rejects the whole string, not only its pair.
    if (!net::percentDecode(key, &k) || !net::percentDecode(value, &v)) return std::nullopt;
    p.pairs_.emplace_back(std::move(k), std::move(v));
  }
  return p;
}

std::optional<std::string> Params::get(std::string_view name) const {
  for (const auto& [k, v] : pairs_) {
    if (k == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string> pathSegments(std::string_view rawPath) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < rawPath.size()) {
    // Repeated and trailing slashes produce no empty segments: "//a//b/" gives {"a","b"}.
    if (rawPath[at] == '/') {
      ++at;
      continue;
    }
    const auto slash = rawPath.find('/', at);
    out.emplace_back(rawPath.substr(at, slash - at));
    if (slash == std::string_view::npos) break;
    at = slash;
  }
  return out;
}

}  // namespace marketplaces
