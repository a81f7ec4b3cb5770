/*
 * Answers the version route with JSON holding the host name, platform text and program version.
 */
#include "host/version_route.h"

#include "app/build_config.h"
#include "json/encode.h"
#include "net/local_answers.h"

namespace host {

net::Response handleVersion(const net::Request& req, const std::string& hostName) {
  net::Response resp;
  // When this reports the request as handled, its answer goes back without the JSON.
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  json::Sorted answer = {
      {"hostname", hostName},
      {"os", std::string(app::kPlatformText)},
      {"version", std::string(app::kProgramVersion)},
  };
  net::setJsonBody(resp, json::encode(answer) + "\n");
  return resp;
}

}  // namespace host
