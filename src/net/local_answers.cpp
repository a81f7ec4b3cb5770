/*
 * Fills in Response records for the local routes: bridge CORS headers, JSON and plain-text bodies,
 * errors and redirects, each working only on the answer it is given or returns.
 */
#include "net/local_answers.h"

namespace net {

bool setLocalBridgeCORS(Response& resp, const Request& req) {
  // The answer differs by caller, so no cache may hand one caller's answer to another.
  resp.headers.set("Vary", "Origin");
  // CORS headers a handler set earlier are dropped first, so a caller the gates did not allow gets
  // none of them.
  for (const char* h : {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods", "Access-Control-Allow-Headers",
                        "Access-Control-Allow-Private-Network"}) {
    resp.headers.remove(h);
  }
  if (!req.bridgeOrigin.empty()) {
    resp.headers.set("Access-Control-Allow-Origin", req.bridgeOrigin);
    resp.headers.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    resp.headers.set("Access-Control-Allow-Headers", "Content-Type, Authorization, X-Orbex-Mode");
    resp.headers.set("Access-Control-Allow-Private-Network", "true");
  }
  // A preflight is answered in full even when the caller is not allowed; without the CORS headers
  // its browser still refuses it.
  if (req.method == "OPTIONS") {
    resp.status = 200;
    resp.body.clear();
    return true;
  }
  return false;
}

void setJsonBody(Response& resp, std::string body, int status) {
  resp.status = status;
  resp.headers.set("Content-Type", "application/json");
  resp.body = std::move(body);
}

void writeError(Response& resp, int status, std::string_view message) {
  resp.status = status;
  // A length set earlier would not match the new message body.
  resp.headers.remove("Content-Length");
  resp.headers.set("Content-Type", "text/plain; charset=utf-8");
  resp.headers.set("X-Content-Type-Options", "nosniff");
  resp.body.assign(message);
  resp.body += '\n';
}

Response errorResponse(int status, std::string_view message) {
  Response resp;
  writeError(resp, status, message);
  return resp;
}

Response redirectResponse(const Request& req, std::string_view location, int status) {
  Response resp;
  resp.status = status;
  resp.headers.set("Location", std::string(location));
  // HEAD gets the same Content-Type as GET but no body; other methods get only Location.
  if (req.method == "GET" || req.method == "HEAD") {
    resp.headers.set("Content-Type", "text/html; charset=utf-8");
  }
  if (req.method == "GET") {
    resp.body = "<a href=\"" + htmlEscape(location) + "\">" + std::string(statusText(status)) + "</a>.\n\n";
  }
  return resp;
}

}  // namespace net
