// The live marketplace adapters, made from one set of settings. Each keeps its own per-account
// state (call spacing, resume points, dispatch keys, Naver tokens) for the life of the process.
// Settings without an HTTP client get the platform's.
#pragma once

#include <memory>

#include "mall/live/live_settings.h"
#include "mall/mall_adapter.h"

namespace mall::live {

[[nodiscard]] std::shared_ptr<MallAdapter> newLiveCoupangAdapter(LiveSettings settings);
[[nodiscard]] std::shared_ptr<MallAdapter> newLiveNaverAdapter(LiveSettings settings);
[[nodiscard]] std::shared_ptr<MallAdapter> newLiveElevenStreetAdapter(LiveSettings settings);

}  // namespace mall::live
