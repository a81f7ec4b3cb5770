// How the live adapters reach the marketplaces: base URLs, the HTTP client, the per-account call
// rates and the clock and sleep hooks that tests replace.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "mall/live/rate_limiter.h"
#include "mall/mall_adapter.h"
#include "net/client/http_client.h"

namespace mall::live {

// Calls per second per account. Coupang documents 10/s per vendor but public code keeps to 5; Naver
// and 11st publish none, and public clients stay near 2/s and ~400 ms apart.
inline constexpr double kCoupangCallsPerSecond = 5.0;
inline constexpr double kNaverCallsPerSecond = 2.0;
inline constexpr double kElevenStreetCallsPerSecond = 2.5;

// A read that meets 429, 5xx or no answer is tried again this many times, waiting the back-off,
// doubled each time, in between (as long as the account's deadline allows).
inline constexpr int kReadRetries = 2;
inline constexpr std::chrono::milliseconds kFirstBackoff{500};

struct LiveSettings {
  std::string coupangBaseUrl;       // scheme://host[:port], no path: https://api-gateway.coupang.com
  std::string naverBaseUrl;         // https://api.commerce.naver.com (the adapter adds /external/v1/...)
  std::string elevenStreetBaseUrl;  // https://api.11st.co.kr (the adapter adds /rest/...)
  std::shared_ptr<net::HttpClient> http;

  std::function<TimePoint()> now = [] { return std::chrono::system_clock::now(); };  // signed dates, windows
  std::function<SteadyClock::time_point()> steadyNow = [] { return SteadyClock::now(); };  // call spacing
  Sleeper sleep = [](const util::Context& ctx, SteadyClock::duration d) { return ctx.sleepFor(d); };

  double coupangCallsPerSecond = kCoupangCallsPerSecond;
  double naverCallsPerSecond = kNaverCallsPerSecond;
  double elevenStreetCallsPerSecond = kElevenStreetCallsPerSecond;
  int readRetries = kReadRetries;
  std::chrono::milliseconds firstBackoff = kFirstBackoff;
};

}  // namespace mall::live
