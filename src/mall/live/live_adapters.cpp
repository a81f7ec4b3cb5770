#include "mall/live/live_adapters.h"

#include "mall/live/coupang_adapter.h"
#include "mall/live/eleven_street_adapter.h"
#include "mall/live/naver_adapter.h"

namespace mall::live {

std::shared_ptr<MallAdapter> newLiveCoupangAdapter(LiveSettings settings) {
  return std::make_shared<CoupangLiveAdapter>(std::move(settings));
}

std::shared_ptr<MallAdapter> newLiveNaverAdapter(LiveSettings settings) {
  return std::make_shared<NaverLiveAdapter>(std::move(settings));
}

std::shared_ptr<MallAdapter> newLiveElevenStreetAdapter(LiveSettings settings) {
  return std::make_shared<ElevenStreetLiveAdapter>(std::move(settings));
}

}  // namespace mall::live
