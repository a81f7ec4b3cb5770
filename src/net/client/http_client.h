// Outgoing HTTP for the host's own calls to the cloud (worker, update, telemetry). Every call goes
// through this interface so that another platform can put its own HTTP stack behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_message.h"
#include "util/context.h"

namespace net {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // When set, the body is pulled piece by piece instead of taken from `body` (the proxy passing an
  // upload on): each call fills up to `size` bytes and returns how many, 0 at the end, -1 on failure.
  // `bodyLength` is its total; -1 sends it chunked.
  std::function<std::ptrdiff_t(char* data, std::size_t size)> bodySource;
  long long bodyLength = -1;
  // Limit for the whole exchange: connecting, sending, waiting and reading the body. 0 = none.
  std::chrono::milliseconds timeout{0};
  // When set, the body is handed over piece by piece instead of collected; false aborts the transfer.
  std::function<bool(std::string_view)> onData;
  // Bytes received so far and the expected total (-1 when unknown), as the body arrives.
  std::function<void(long long received, long long expected)> onProgress;
  // When set, gets the final answer's status and headers before the first onData; false aborts.
  std::function<bool(int status, const Headers& headers)> onHead;
  // Redirects (up to 10) are followed unless this is false; then a 3xx is the answer.
  bool followRedirects = true;
};

// Why a call with a limit of its own (`HttpRequest::timeout`) has no answer, on every platform.
inline constexpr std::string_view kCallTimedOut = "no answer within the call's time limit";

// The start of every error text of a call: its method and URL, so a log line says which call failed.
[[nodiscard]] inline std::string callErrorPrefix(const std::string& method, const std::string& url) {
  return method + " " + url + ": ";
}

struct HttpResult {
  bool ok = false;    // an answer arrived (any status)
  std::string error;  // why no answer came, e.g. "GET http://h/x: cancelled" (callError)
  int status = 0;
  Headers headers;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request bound to `ctx`: ending the context aborts the call.
  virtual HttpResult send(const HttpRequest& request, const util::Context& ctx) = 0;
};

// The platform's client: libcurl on Linux, WinHTTP on Windows (system proxy and certificate store).
std::shared_ptr<HttpClient> makeSystemHttpClient();

// Lets go of the system client's libraries (after a collection cycle, say) unless another call uses
// them or began within the last 100 ms, for which it waits; the next call loads them again. Where
// the libraries stay loaded anyway it does nothing.
void releaseIdleHttpClient();

#ifndef _WIN32
// The libcurl client (TLS with the system's certificates, proxies from the environment).
std::shared_ptr<HttpClient> makeCurlHttpClient();
#endif

}  // namespace net
