// The cloud API proxy's forwarding on Windows, through the WinHTTP client: the answer's head goes to
// the client as soon as it arrives and the body follows piece by piece. WinHTTP hands over no raw
// connection, so a generic protocol switch (101) cannot be tunnelled: such a request is answered as
// an upstream failure.
#include <atomic>
#include <system_error>
#include <thread>

#include "net/client/http_client.h"
#include "net/proxy/proxy_body.h"
#include "net/proxy/proxy_internal.h"
#include "net/proxy/reverse_proxy.h"
#include "util/context.h"

namespace net {

namespace {

using namespace std::chrono_literals;

// How often a waiting forward checks whether the page has given up on it.
constexpr auto kClientWatchEvery = 100ms;

// Cancels the outgoing call once the client connection closes, as the page's abort does. It looks
// only once the request body has been read whole: until then the forwarding thread reads the same
// socket, and a peek racing those reads could wait for bytes that never come (a page that has sent
// everything and waits for the answer). A page leaving mid-body ends the body's reading instead.
class ClientWatch {
 public:
  // Throws std::system_error when no thread can be started.
  ClientWatch(Exchange& ex, const util::Context& ctx, const std::atomic<bool>& bodyRead)
      : ctx_(ctx), stop_(util::Context::background().withCancel()) {
    thread_ = std::thread([this, &ex, &bodyRead] {
      while (stop_.sleepFor(kClientWatchEvery)) {
        if (bodyRead && ex.clientGone()) {
          gone_ = true;
          ctx_.cancel();
          return;
        }
      }
    });
  }
  ~ClientWatch() {
    stop_.cancel();
    thread_.join();
  }
  [[nodiscard]] bool clientGone() const { return gone_; }

 private:
  util::Context ctx_;
  util::Context stop_;
  std::atomic<bool> gone_{false};
  std::thread thread_;
};

// The error text without the client's "METHOD url: " prefix, as the proxy's log line shows it.
std::string bareError(const std::string& error, const std::string& method, const std::string& url) {
  const std::string prefix = callErrorPrefix(method, url);
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

void serveForward(Exchange& ex, const ProxyTarget& target, HttpClient& client) {
  const Request& req = ex.request();
  ProxyBody body(ex);
  if (body.failed()) {
    logProxyError("reading the request body failed");
    return ex.respond(Response{502, {}, {}});
  }

  HttpRequest out;
  out.method = req.method;
  out.url = target.origin() + req.rawPath;
  if (!req.rawQuery.empty()) out.url += "?" + req.rawQuery;
  out.headers = outgoingHeaders(req, target, false);
  // The page's body is already on its way, so the cloud server is not asked to confirm it again.
  out.headers.remove("Expect");
  // The body streams from the page's connection to the cloud server as WinHTTP writes it.
  bool bodyFailed = false;
  std::atomic<bool> bodyRead{body.held()};
  if (body.held()) {
    out.body = body.whole();
  } else {
    out.bodyLength = body.length();
    out.bodySource = [&body, &bodyFailed, &bodyRead](char* data, std::size_t size) {
      const std::ptrdiff_t n = body.read(data, size);
      if (n < 0) bodyFailed = true;
      if (n <= 0) bodyRead = true;
      return n;
    };
  }
  // The page sees the cloud server's redirects itself.
  out.followRedirects = false;

  bool headSent = false;
  bool clientFailed = false;
  bool flushEach = false;
  auto sendHead = [&](int status, const Headers& headers) {
    if (headSent) return;
    headSent = true;
    ClientHead head = clientHead(headers);
    flushEach = head.flushEach;
    if (!ex.beginStream(status, head.headers, head.length)) clientFailed = true;
  };
  out.onHead = [&](int status, const Headers& headers) {
    sendHead(status, headers);
    return !clientFailed;
  };
  out.onData = [&](std::string_view piece) {
    if (!ex.writeBody(piece, flushEach)) clientFailed = true;
    return !clientFailed;
  };

  const util::Context ctx = util::Context::background().withCancel();
  HttpResult result;
  bool clientGone = false;
  try {
    ClientWatch watch(ex, ctx, bodyRead);
    result = client.send(out, ctx);
    clientGone = watch.clientGone();
  } catch (const std::system_error& e) {
    // Out of threads: the page gets the proxy's failure answer, as for an unreachable cloud, rather
    // than a call that its abort could not end.
    logProxyError(std::string("no thread to watch the page's connection: ") + e.what());
    if (headSent) return ex.abort();
    return ex.respond(Response{502, {}, {}});
  }
  if (clientFailed) return ex.abort();
  if (!result.ok) {
    logProxyError(bodyFailed   ? "reading the request body failed"
                  : clientGone ? kPageCancelledRequest
                               : bareError(result.error, out.method, out.url));
    if (!headSent) {
      ex.respond(Response{502, {}, {}});
    } else {
      ex.abort();
    }
    return;
  }
  sendHead(result.status, result.headers);
  // WinHTTP does not hand over an answer's trailers: a chunked answer ends without them.
  ex.endStream(Headers{});
}

void refuseUpgrade(Exchange& ex) {
  (void)ex.readBody();
  logProxyError("protocol upgrade (" + ex.request().headers.get("Upgrade") +
                ") cannot be forwarded: the Windows HTTP stack does not hand over the connection");
  ex.respond(Response{502, {}, {}});
}

}  // namespace

Handler makeApiProxy(ProxyTarget target) {
  auto client = makeProxyHttpClient();
  return [target = std::move(target), client](Exchange& ex) {
    if (isUpgradeRequest(ex.request())) {
      refuseUpgrade(ex);
    } else {
      serveForward(ex, target, *client);
    }
  };
}

}  // namespace net
