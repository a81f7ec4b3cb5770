/*
 * Sends one marketplace request at a time through the account's rate limiter, retrying by the
 * rules of its kind. MarketCaller copies the HTTP client, sleeper, retry count and first back-off
 * from the settings and owns a RateLimiter keyed by each call's limitKey, so every attempt,
 * retries included, waits for its own slot. Each attempt builds a fresh request, and the loop ends
 * on an answer, a stop or an exhausted retry.
 */
#include "mall/live/market_call.h"

namespace mall::live {

MarketCaller::MarketCaller(const LiveSettings& settings, double callsPerSecond)
    : http_(settings.http),
      sleep_(settings.sleep),
      retries_(settings.readRetries),
      firstBackoff_(settings.firstBackoff),
      limiter_(callsPerSecond, settings.steadyNow, settings.sleep) {}

CallOutcome MarketCaller::call(const util::Context& ctx, const std::string& limitKey, CallKind kind,
                               const std::function<net::HttpRequest()>& build) {
  // With the defaults of 2 retries and 500 ms, a failing read is sent three times with waits of
  // 500 ms and then 1000 ms.
  auto backoff = firstBackoff_;
  for (int attempt = 0;; ++attempt) {
    if (!limiter_.acquire(ctx, limitKey)) return CallOutcome{CallOutcome::Kind::Stopped, {}, MarketFault::Unavailable};
    net::HttpResult answer = http_->send(build(), ctx);
    // A context that ended during the send counts as stopped, and the answer is dropped.
    if (ctx.done()) return CallOutcome{CallOutcome::Kind::Stopped, {}, MarketFault::Unavailable};
    // A 429 only counts when a response actually arrived; a failed transport counts as down.
    const bool limited = answer.ok && answer.status == 429;
    const bool down = !answer.ok || answer.status >= 500;
    // Any other status, 4xx included, is handed back for the adapter to read; the fault field is
    // not meaningful then.
    if (!limited && !down) return CallOutcome{CallOutcome::Kind::Answered, std::move(answer), MarketFault::Unavailable};
    const MarketFault fault = limited ? MarketFault::RateLimited : MarketFault::Unavailable;
    // A write after 5xx or a lost answer fails at once, since it may already have been applied.
    const bool mayRetry = kind == CallKind::Read || limited;
    if (!mayRetry || attempt >= retries_) return CallOutcome{CallOutcome::Kind::Failed, std::move(answer), fault};
    if (!sleep_(ctx, backoff)) return CallOutcome{CallOutcome::Kind::Stopped, {}, MarketFault::Unavailable};
    backoff *= 2;
  }
}

}  // namespace mall::live
