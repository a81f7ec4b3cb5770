#include "mall/live/live_adapters.h"

#include "mall/live/coupang_adapter.h"
#include "mall/live/eleven_street_adapter.h"
#include "mall/live/naver_adapter.h"

namespace mall::live {

namespace {

// Without a client of its own choosing the product uses the platform's (WinHTTP or libcurl).
LiveSettings withClient(LiveSettings settings) {
  if (!settings.http) settings.http = net::makeSystemHttpClient();
  return settings;
}

}  // namespace

std::shared_ptr<MallAdapter> newLiveCoupangAdapter(LiveSettings settings) {
  return std::make_shared<CoupangLiveAdapter>(withClient(std::move(settings)));
}

std::shared_ptr<MallAdapter> newLiveNaverAdapter(LiveSettings settings) {
  return std::make_shared<NaverLiveAdapter>(withClient(std::move(settings)));
}

std::shared_ptr<MallAdapter> newLiveElevenStreetAdapter(LiveSettings settings) {
  return std::make_shared<ElevenStreetLiveAdapter>(withClient(std::move(settings)));
}

}  // namespace mall::live
