// One call to a marketplace under the account's rate limit, with the back-off rules: a read that
// meets 429, 5xx or no answer is tried again; a write is tried again only after 429 (refused before
// it ran), never after 5xx or a lost answer, since it may have landed.
#pragma once

#include <functional>
#include <string>

#include "mall/live/live_settings.h"
#include "mall/live/market_errors.h"
#include "mall/mall_adapter.h"
#include "net/client/http_client.h"

namespace mall::live {

enum class CallKind { Read, Write };

struct CallOutcome {
  enum class Kind {
    Answered,  // `answer` holds the marketplace's answer (any status the retries did not absorb)
    Stopped,   // the account's deadline came first (or its context ended)
    Failed,    // `fault` says why: RateLimited or Unavailable
  };
  Kind kind = Kind::Failed;
  net::HttpResult answer;
  MarketFault fault = MarketFault::Unavailable;
};

// Why a write that got no usable answer failed: not sent at all (deadline, or refused with 429
// before it ran), or sent and perhaps applied (no answer, 5xx).
[[nodiscard]] inline ItemFault unansweredWriteFault(const CallOutcome& c) {
  const bool notSent = c.kind == CallOutcome::Kind::Stopped || c.fault == MarketFault::RateLimited;
  return notSent ? ItemFault::NotReached : ItemFault::MayHaveLanded;
}

// An invoice line whose call got no answer: why, and whether it may simply go again.
inline void markUnanswered(InvoiceResult& r, std::string_view market, const CallOutcome& c) {
  const ItemFault fault = unansweredWriteFault(c);
  r.message = itemErrorText(market, fault);
  r.retry = fault == ItemFault::NotReached;
}

// A stock line whose call got no answer. Setting a figure again does no harm, so it may always go again.
inline void markUnanswered(SyncResult& r, std::string_view market, const CallOutcome& c) {
  r.success = false;
  r.statusCode = c.answer.status;
  r.message = itemErrorText(market, unansweredWriteFault(c));
  r.retry = true;
}

class MarketCaller {
 public:
  MarketCaller(const LiveSettings& settings, double callsPerSecond);

  // `build` makes the request afresh for every attempt (Coupang signs each one anew).
  [[nodiscard]] CallOutcome call(const util::Context& ctx, const std::string& limitKey, CallKind kind,
                                 const std::function<net::HttpRequest()>& build);

 private:
  std::shared_ptr<net::HttpClient> http_;
  Sleeper sleep_;
  int retries_;
  std::chrono::milliseconds firstBackoff_;
  RateLimiter limiter_;
};

}  // namespace mall::live
