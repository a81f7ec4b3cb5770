// The product's live accounts: the keys this PC holds, and one live adapter per marketplace.
#pragma once

#include <memory>

#include "mall/keys/key_store.h"
#include "mall/live/live_settings.h"
#include "worker/live_accounts.h"

namespace worker {

struct LiveAdapters {
  std::shared_ptr<mall::MallAdapter> coupang;
  std::shared_ptr<mall::MallAdapter> naver;
  std::shared_ptr<mall::MallAdapter> elevenStreet;
};

[[nodiscard]] LiveAdapters newLiveAdapters(const mall::live::LiveSettings& settings);

// An account is live when this PC holds keys under its display name; the keys' marketplace picks
// the adapter, and the keys go into a copy of the listed record for the call.
[[nodiscard]] LiveAccountResolver liveAccountsFrom(std::shared_ptr<const mall::KeyStore> keys, LiveAdapters adapters);

}  // namespace worker
