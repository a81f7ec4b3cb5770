#include "update/update_checker.h"

#include <system_error>
#include <thread>

#include "app/build_config.h"
#include "log/logger.h"
#include "util/strings.h"

namespace update {

void checkForUpdates(const CheckerConfig& config, UpdateState& state) {
  net::HttpRequest req;
  req.method = "POST";
  req.url = config.cloudBaseUrl + "/api/v1/update/check";
  req.headers.set("Content-Type", "application/json");
  req.body = encodeCheckRequest(config.request);
  req.timeout = config.timeout;
  auto ctx = util::Context::background().withTimeout(config.timeout);
  auto result = config.http->send(req, ctx);
  // An error answer (a 500 page, a refusal) offers nothing, whatever its body says.
  if (!result.ok || result.status < 200 || result.status > 299) return;
  auto resp = decodeCheckResponse(result.body);
  if (!resp) return;
  state.markChecked();
  if (!offersUpdate(*resp, app::kProgramVersion)) return;
  state.announce(resp->latestVersion, resp->sha256);
  logging::logLine(util::format("[Updater] 신규 버전 발견: %s (현재: %s). 사용자가 UI에서 적용할 때까지 대기합니다.\n",
                                resp->latestVersion.c_str(), app::kProgramVersion.data()));
}

CheckerClock CheckerClock::real() {
  return CheckerClock{[] { return std::chrono::steady_clock::now(); },
                      [](std::chrono::steady_clock::time_point t) {
                        std::this_thread::sleep_until(t);
                        return true;
                      }};
}

void runCheckerSchedule(const std::function<void()>& check, const UpdateTimings& timings, const CheckerClock& clock) {
  if (!clock.sleepUntil(clock.now() + timings.firstCheckDelay)) return;
  check();
  // A ticker: ticks at fixed steps from the end of the first check; a tick missed while a check
  // ran long is dropped rather than made up (a check is bounded well inside the period).
  auto next = clock.now() + timings.checkPeriod;
  for (;;) {
    if (!clock.sleepUntil(next)) return;
    check();
    next += timings.checkPeriod;
    while (next <= clock.now()) next += timings.checkPeriod;
  }
}

void startUpdateChecker(CheckerConfig config, std::shared_ptr<UpdateState> state, UpdateTimings timings) {
  config.timeout = timings.checkTimeout;
  try {
    std::thread([config = std::move(config), state = std::move(state), timings] {
      runCheckerSchedule([&] { checkForUpdates(config, *state); }, timings, CheckerClock::real());
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: this run goes without update checks; everything else carries on.
    logging::logLine(std::string("[Updater] Could not start the update checker: ") + e.what() + "\n");
  }
}

}  // namespace update
