// What the three marketplace fronts share: the store, the planted faults, the received log, the
// call limits, Naver's issued tokens and the clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "marketplaces/naver/tokens.h"
#include "marketplaces/server/control.h"
#include "marketplaces/server/store.h"
#include "net/http_message.h"

namespace marketplaces {

// Refusals a fault or a limit gives, each in the marketplace's own words.
enum class Refusal { Expired, IpNotAllowed, RateLimited };
using RefusalFn = net::Response (*)(Refusal);

// A response with this status means: close the connection without an answer.
inline constexpr int kDropConnection = 0;

struct Services {
  explicit Services(Store& s, std::uint64_t seed) : store(s), rng(seed) {}

  Store& store;
  FaultTable faults;
  ReceivedLog received;
  RateLimiter rates;
  NaverTokens tokens;
  // Order fixtures number their ids after the last stored line: one writer at a time.
  std::mutex ordersMu;
  std::mt19937_64 rng;
  // 11st answers alternate the two element spellings seen in the wild (children with and without
  // `ns2:`), so a reader meets both on any account.
  std::atomic<unsigned> elevenStAnswers{0};
  std::function<std::int64_t()> nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };

  [[nodiscard]] std::int64_t nowSeconds() const { return nowMs() / 1000; }

  // The planted fault for this account's call, then the per-second limit of `rateKey`: the answer
  // to give instead of serving the call, if any. A delay fault sleeps and lets the call go on.
  std::optional<net::Response> screen(std::string_view marketplace, std::string_view mName, const std::string& rateKey,
                                      int perSecond, RefusalFn refuse);
};

}  // namespace marketplaces
