// Live accounts from the key store.
#include "worker/live_selection.h"

#include "mall/adapter_manager.h"
#include "mall/live/live_adapters.h"

namespace worker {

// One adapter per marketplace, built from the same settings and shared by every account of it.
LiveAdapters newLiveAdapters(const mall::live::LiveSettings& settings) {
  return {mall::live::newLiveCoupangAdapter(settings), mall::live::newLiveNaverAdapter(settings),
          mall::live::newLiveElevenStreetAdapter(settings)};
}

LiveAccountResolver liveAccountsFrom(std::shared_ptr<const mall::KeyStore> keys, LiveAdapters adapters) {
  return [keys = std::move(keys), adapters = std::move(adapters)](const mall::Mall& listed) -> std::optional<LiveAccount> {
    // An account with no keys under its listed name is not live.
    auto held = keys->find(listed.mName);
    if (!held) return std::nullopt;
    std::shared_ptr<mall::MallAdapter> adapter;
    if (held->marketplace == mall::kCoupangKey) adapter = adapters.coupang;
    if (held->marketplace == mall::kNaverKey) adapter = adapters.naver;
    if (held->marketplace == mall::kElevenStreetKey) adapter = adapters.elevenStreet;
    // A marketplace key other than the three leaves no adapter, so the account stays simulated.
    if (!adapter) return std::nullopt;
    // Keys go into this copy of the listed record only; the caller's record is not changed.
    LiveAccount live{std::move(adapter), listed};
    mall::applyKeys(*held, live.account);
    return live;
  };
}

}  // namespace worker
