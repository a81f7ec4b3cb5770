// Answer helpers of the local routes: the CORS function shared by several routes, JSON answers
// and the standard plain-text error writer.
#pragma once

#include <string>
#include <string_view>

#include "net/http_message.h"

namespace net {

// Sets the four bridge CORS headers, naming the caller, when the gates found the caller allowed
// (Request::bridgeOrigin); any other caller gets none of them, so its browser keeps the answer from
// the page that asked. For an OPTIONS request it also makes the answer complete (200, empty body)
// and returns true; the handler then returns at once.
[[nodiscard]] bool setLocalBridgeCORS(Response& resp, const Request& req);

// Marks the answer as JSON and sets its body (the caller adds the line end where the route has one).
void setJsonBody(Response& resp, std::string body, int status = 200);

// The standard error writer: status, "text/plain; charset=utf-8", "X-Content-Type-Options: nosniff",
// body = message + "\n". Replaces a content type set earlier.
void writeError(Response& resp, int status, std::string_view message);
[[nodiscard]] Response errorResponse(int status, std::string_view message);

// A permanent redirect as the route table gives it (with the short HTML body for GET).
[[nodiscard]] Response redirectResponse(const Request& req, std::string_view location, int status = 301);

}  // namespace net
