/*
 * Serves the updater's two local routes as JSON. The apply handler claims the single install
 * through beginUpdate and runs the start callback only when that claim succeeds. The status
 * handler turns one snapshot into the answer the page polls. The make functions wrap each in a
 * net::Handler that keeps the shared state alive.
 */
#include "update/updater_routes.h"

#include "json/encode.h"
#include "net/local_answers.h"

namespace update {

net::Response handleUpdaterApply(UpdateState& state, const std::function<void()>& startInstall) {
  net::Response resp;
  json::Sorted answer;
  if (!state.beginUpdate()) {
    answer = {{"success", false}, {"error", "이미 업데이트가 진행 중입니다."}};
  } else {
    startInstall();
    answer = {{"success", true}, {"message", "최신 버전을 다운로드하여 자체 교체 후 재기동합니다."}};
  }
  net::setJsonBody(resp, json::encode(answer) + "\n");
  return resp;
}

net::Response handleUpdaterStatus(const net::Request& req, const UpdateState& state) {
  net::Response resp;
  // When setLocalBridgeCORS returns true, the response it prepared goes back at once and no
  // snapshot is taken.
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  const UpdateSnapshot s = state.snapshot();
  json::Sorted download = nullptr;
  // Download and error stay JSON null unless an install is running or a reason was recorded.
  if (s.updating) download = {{"received_bytes", s.receivedBytes}, {"expected_bytes", s.expectedBytes}};
  json::Sorted error = nullptr;
  if (!s.error.empty()) error = s.error;
  json::Sorted answer = {
      {"checked", s.checked},
      {"error", error},
      {"update_available", s.announced},
      {"latest_version", s.latestVersion},
      {"updating", s.updating},
      {"phase", phaseName(s.phase)},
      {"download", download},
  };
  net::setJsonBody(resp, json::encode(answer) + "\n");
  return resp;
}

net::Handler makeUpdaterApplyHandler(std::shared_ptr<UpdateState> state, std::function<void()> startInstall) {
  return [state = std::move(state), startInstall = std::move(startInstall)](net::Exchange& ex) {
    ex.respond(handleUpdaterApply(*state, startInstall));
  };
}

net::Handler makeUpdaterStatusHandler(std::shared_ptr<const UpdateState> state) {
  return [state = std::move(state)](net::Exchange& ex) { ex.respond(handleUpdaterStatus(ex.request(), *state)); };
}

}  // namespace update
