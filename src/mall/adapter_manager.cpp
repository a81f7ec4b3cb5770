// Adapter registry and the resolution rules.
#include "mall/adapter_manager.h"

#include <mutex>

#include "mall/simulated_adapters.h"

namespace mall {

AdapterManager::AdapterManager(std::shared_ptr<MallAdapter> coupang, std::shared_ptr<MallAdapter> naver,
                               std::shared_ptr<MallAdapter> elevenStreet) {
  // Not shared yet while it is built, so no lock.
  adapters_.emplace(kCoupangKey, std::move(coupang));
  adapters_.emplace(kNaverKey, std::move(naver));
  adapters_.emplace(kElevenStreetKey, std::move(elevenStreet));
}

std::shared_ptr<AdapterManager> newAdapterManager() {
  return std::make_shared<AdapterManager>(newCoupangAdapter(), newNaverCommerceAdapter(), newElevenStreetAdapter());
}

std::string upperForMatching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c == '\xC4' && i + 1 < text.size() && text[i + 1] == '\xB1') {  // U+0131 dotless i
      out += 'I';
      ++i;
    } else if (c == '\xC5' && i + 1 < text.size() && text[i + 1] == '\xBF') {  // U+017F long s
      out += 'S';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view adapterKeyFor(std::string_view scmName, std::string_view mType) {
  const std::string s = upperForMatching(scmName);
  const std::string t = upperForMatching(mType);
  auto has = [](const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; };
  // The type code is only tested for COUPANG, NAVER and 11ST; SMARTSTORE and 11번가 only in the name.
  if (has(s, "COUPANG") || has(t, "COUPANG")) return kCoupangKey;
  if (has(s, "SMARTSTORE") || has(s, "NAVER") || has(t, "NAVER")) return kNaverKey;
  if (has(s, "11ST") || has(s, "11번가") || has(t, "11ST")) return kElevenStreetKey;
  return kCoupangKey;
}

std::shared_ptr<MallAdapter> AdapterManager::resolveAdapter(const Mall& account) const {
  const std::string_view key = adapterKeyFor(account.scmName, account.mType);
  std::shared_lock lock(mu_);
  return adapters_.find(key)->second;
}

}  // namespace mall
