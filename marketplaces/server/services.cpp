/*
 * Decides whether a marketplace call is served or answered otherwise: a fault planted for the
 * account is looked at first, then the per-second limit of `rateKey`. The caller passes its own
 * refusal builder, so the same screen words rate-limit, expiry and IP refusals the way each
 * marketplace does.
 */
#include "marketplaces/server/services.h"

#include <thread>

namespace marketplaces {

std::optional<net::Response> Services::screen(std::string_view marketplace, std::string_view mName,
                                              const std::string& rateKey, int perSecond, RefusalFn refuse) {
  if (auto fault = faults.take(marketplace, mName)) {
    switch (fault->kind) {
      case FaultKind::Delay:
        // Only a delay falls through: this thread sleeps, then the call still goes through the
        // rate limiter below.
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        break;
      case FaultKind::Drop:
        // A drop, status and refusal fault each return here, before the limiter is consulted.
        return net::Response{kDropConnection, {}, {}};
      case FaultKind::Status: {
        net::Response r{fault->status, {}, "{\"code\":\"ERROR\",\"message\":\"injected fault\"}"};
        r.headers.set("Content-Type", "application/json;charset=UTF-8");
        return r;
      }
      case FaultKind::Burst429:
        return refuse(Refusal::RateLimited);
      case FaultKind::Expired:
        return refuse(Refusal::Expired);
      case FaultKind::Ip:
        return refuse(Refusal::IpNotAllowed);
    }
  }
  // The limiter is given nowMs(), so a test that replaces the clock also controls the rate window.
  if (!rates.admit(rateKey, perSecond, nowMs())) return refuse(Refusal::RateLimited);
  return std::nullopt;
}

}  // namespace marketplaces
