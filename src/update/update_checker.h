// The update checker: asks the cloud server shortly after start and then once a minute whether a
// newer version is offered, logs a finding and keeps the announced digest. It never installs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "net/client/http_client.h"
#include "update/check_protocol.h"
#include "update/update_state.h"

namespace update {

// Every fixed duration of the self-update, production values as defaults.
struct UpdateTimings {
  std::chrono::milliseconds firstCheckDelay{6000};
  std::chrono::milliseconds checkPeriod{60000};
  std::chrono::milliseconds checkTimeout{5000};  // the whole exchange of one check
  std::chrono::milliseconds installDelay{500};   // between the route's answer and the download
  std::chrono::milliseconds exitDelay{300};      // between the script's start signal and ending the process
  // How long the program waits for the script's start signal before it gives up and runs on.
  std::chrono::milliseconds scriptStartLimit{15000};
  std::chrono::milliseconds scriptStartPoll{100};
};

struct CheckerConfig {
  std::shared_ptr<net::HttpClient> http;
  std::string cloudBaseUrl;
  UpdateCheckReq request;  // makeCheckRequest() at start-up
  std::chrono::milliseconds timeout{5000};
};

// One exchange. Transport errors, time-outs and unreadable answers are dropped without a line;
// the HTTP status is not looked at.
void checkForUpdates(const CheckerConfig& config, UpdateState& state);

// The checker's schedule, with time injected: the first check `firstCheckDelay` after the start,
// then a 60-s ticker that starts when the first check has ended. `sleepUntil` returns false when
// the checker should stop (tests); the product's never does.
struct CheckerClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(std::chrono::steady_clock::time_point)> sleepUntil;
  static CheckerClock real();
};
void runCheckerSchedule(const std::function<void()>& check, const UpdateTimings& timings, const CheckerClock& clock);

// Starts the checker on a background thread for the life of the process.
void startUpdateChecker(CheckerConfig config, std::shared_ptr<UpdateState> state, UpdateTimings timings);

}  // namespace update
