// The updater's local routes: "/api/local/updater/apply" starts the install (no CORS; the request
// gates keep other sites out), "/api/local/updater/status" tells the page what is on offer and how
// far a running install has come (CORS like the version route).
#pragma once

#include <functional>
#include <memory>

#include "net/exchange.h"
#include "update/update_state.h"

namespace update {

// Any method; the body is not read. `startInstall` runs only for the request that sets isUpdating.
[[nodiscard]] net::Response handleUpdaterApply(UpdateState& state, const std::function<void()>& startInstall);

// {"checked","download":{"expected_bytes","received_bytes"} or null,"error": text or null,
//  "latest_version","phase","update_available","updating"}
[[nodiscard]] net::Response handleUpdaterStatus(const net::Request& req, const UpdateState& state);

[[nodiscard]] net::Handler makeUpdaterApplyHandler(std::shared_ptr<UpdateState> state,
                                                   std::function<void()> startInstall);
[[nodiscard]] net::Handler makeUpdaterStatusHandler(std::shared_ptr<const UpdateState> state);

}  // namespace update
