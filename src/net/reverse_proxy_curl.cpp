// The cloud API proxy's forwarding over libcurl: a pool of easy handles keeps connections to the
// cloud server alive, and the answer streams to the client as libcurl hands it over.
#include "net/curl_api.h"
#include "net/http_client.h"
#include "net/proxy_body.h"
#include "net/proxy_internal.h"
#include "net/reverse_proxy.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "util/strings.h"

namespace net {

// ---- libcurl plumbing --------------------------------------------------------------------------

std::string curlErrorText(int rc, const char* errbuf) {
  return errbuf[0] ? std::string(errbuf) : std::string(curlApi().easy_strerror(static_cast<CURLcode>(rc)));
}

namespace {

// A transfer's handle with the multi handle that drives it and keeps its connections.
struct PooledHandle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  explicit operator bool() const { return easy && multi; }
};

void cleanupHandle(PooledHandle p) {
  if (p.easy) curlApi().easy_cleanup(p.easy);
  if (p.multi) curlApi().multi_cleanup(p.multi);  // closes the connections it kept
}

// Handles keep their connections to the cloud server alive between requests. Taking and giving
// back happen under a CurlHold; when the library is about to be unloaded, the idle handles go first.
class HandlePool {
 public:
  HandlePool() : unloadHook_([this] { dropIdle(); }) {}
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // A handle ready for a new transfer; empty when libcurl cannot make one.
  PooledHandle take() {
    PooledHandle p;
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        p = idle_.back();
        idle_.pop_back();
      }
    }
    if (p) {
      curlApi().easy_reset(p.easy);  // outside the lock: other requests need not wait for it
      return p;
    }
    p.easy = curlApi().easy_init();
    p.multi = curlApi().multi_init();
    if (!p) {
      cleanupHandle(p);
      return {};
    }
    return p;
  }
  void give(PooledHandle p) {
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < 32) {
        idle_.push_back(p);
        return;
      }
    }
    cleanupHandle(p);
  }
  ~HandlePool() {
    std::vector<PooledHandle> idle;
    {
      std::lock_guard lock(mu_);
      idle.swap(idle_);
    }
    if (idle.empty()) return;
    const CurlHold hold;  // not under mu_: an unload takes the library's lock, then mu_
    for (const PooledHandle& p : idle) cleanupHandle(p);
  }

 private:
  // Runs under the library's lock with no hold left, so no request is taking or giving a handle.
  void dropIdle() {
    std::lock_guard lock(mu_);
    for (const PooledHandle& p : idle_) cleanupHandle(p);
    idle_.clear();
  }

  std::mutex mu_;
  std::vector<PooledHandle> idle_;
  CurlUnloadHook unloadHook_;  // last member: unregistered first, before the handles go
};

struct HandleLease {
  HandlePool& pool;
  PooledHandle p;
  ~HandleLease() {
    if (p) pool.give(p);
  }
};

// Runs the transfer as curl_easy_perform would, without its wake-up descriptor: that one is
// polled on every call but never used here, and this is one system call less per request.
CURLcode perform(const PooledHandle& p) {
  const CurlApi& api = curlApi();
  if (api.multi_add_handle(p.multi, p.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;  // stays unless libcurl reports the transfer done
  for (;;) {
    int running = 0;
    if (api.multi_perform(p.multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (!running) {
      int left = 0;
      while (CURLMsg* msg = api.multi_info_read(p.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == p.easy) result = msg->data.result;
      }
      break;
    }
    // Waits at most until libcurl's own next deadline.
    if (api.multi_wait(p.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  api.multi_remove_handle(p.multi, p.easy);
  return result;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curlApi().slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's header list: "Name;" sends an empty value, "Name:" keeps libcurl from sending its own.
Slist toSlist(const Headers& headers, const std::vector<const char*>& suppress) {
  curl_slist* list = nullptr;
  for (const auto& h : headers) {
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    list = curlApi().slist_append(list, line.c_str());
  }
  for (const char* name : suppress) list = curlApi().slist_append(list, (std::string(name) + ":").c_str());
  return Slist(list);
}

// One forwarded exchange: collects the answer's head from curl and streams its body to the client.
struct Transfer {
  Transfer(Exchange& e, ProxyBody& b) : ex(e), body(b) {}
  Exchange& ex;
  ProxyBody& body;
  int status = 0;
  Headers headers;
  Headers trailers;
  bool headDone = false;      // final head complete
  bool headSent = false;      // sent to the client
  bool clientFailed = false;  // writing to the client failed
  bool flushEach = false;
  long long length = -1;
  bool cancelled = false;
  bool sentWhole = false;  // head and whole body went out as one answer
  bool bodyFailed = false;  // the page's request body broke off on its way through
  std::chrono::steady_clock::time_point nextGoneCheck = std::chrono::steady_clock::now() + kGoneCheckEvery;

  // Asking the socket whether the client left is a system call, and libcurl reports progress
  // several times per exchange: a short exchange never asks, a long one asks this often.
  static constexpr std::chrono::milliseconds kGoneCheckEvery{20};

  // Sends the head; with the body's first piece when that piece is the whole declared body (the
  // usual small JSON answer), so head and body leave in one write instead of two.
  void sendHead(std::string_view firstPiece = {}) {
    if (headSent) return;
    headSent = true;
    ClientHead head = clientHead(headers);
    flushEach = head.flushEach;
    length = head.length;
    if (!firstPiece.empty() && head.length == static_cast<long long>(firstPiece.size())) {
      sentWhole = true;
      ex.respond(Response{status, std::move(head.headers), std::string(firstPiece)});
      return;
    }
    if (!ex.beginStream(status, head.headers, head.length)) clientFailed = true;
  }
};

size_t onHeader(char* data, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (util::startsWith(line, "HTTP/")) {
    // A new head: interim (1xx) heads are dropped and the final one replaces them.
    t->headers = Headers{};
    t->headDone = false;
    auto sp = line.find(' ');
    t->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  if (line.empty()) {
    if (t->status >= 200) t->headDone = true;
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  std::string name = canonicalHeaderName(util::trim(line.substr(0, colon)));
  std::string value(util::trim(line.substr(colon + 1)));
  // Lines after the final head are trailers, also when no body came between (an empty chunked body).
  if (t->headDone) {
    t->trailers.add(std::move(name), std::move(value));
  } else {
    t->headers.add(std::move(name), std::move(value));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const std::string_view piece(data, size * n);
  if (!t->headSent) {
    t->sendHead(piece);
    if (t->sentWhole) return size * n;
  }
  if (t->clientFailed || t->sentWhole) return 0;  // nothing may follow a whole answer
  if (!t->ex.writeBody(piece, t->flushEach)) {
    t->clientFailed = true;
    return 0;
  }
  return size * n;
}

// Hands libcurl the next piece of the page's request body, straight from the page's connection.
size_t onUpload(char* data, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const std::ptrdiff_t got = t->body.read(data, size * n);
  if (got < 0) {
    t->bodyFailed = true;
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(userdata);
  // Once the whole answer is out, a page closing its connection is no failure of this call.
  if (t->sentWhole) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now < t->nextGoneCheck) return 0;
  t->nextGoneCheck = now + Transfer::kGoneCheckEvery;
  if (t->ex.clientGone()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

// ---- ordinary forwarding -----------------------------------------------------------------------

void serveForward(Exchange& ex, const ProxyTarget& target, HandlePool& pool) {
  const Request& req = ex.request();
  ProxyBody body(ex);
  if (body.failed()) {
    logProxyError("reading the request body failed");
    return ex.respond(Response{502, {}, {}});
  }

  const CurlHold hold;  // before every libcurl object below, so it ends after them
  Headers headers = outgoingHeaders(req, target, false);
  // The page's body is already on its way (the server confirmed it to the page where asked), so the
  // cloud server is not asked to confirm it again.
  headers.remove("Expect");
  // Keep libcurl from adding headers the page did not send.
  std::vector<const char*> suppress = {"Expect"};
  if (!headers.has("Accept")) suppress.push_back("Accept");
  if (!headers.has("Content-Type")) suppress.push_back("Content-Type");
  Slist list = toSlist(headers, suppress);

  HandleLease lease{pool, pool.take()};
  CURL* h = lease.p.easy;
  if (!lease.p) {
    logProxyError("libcurl cannot start a transfer");
    return ex.respond(Response{502, {}, {}});
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string url = target.origin() + req.rawPath;
  if (!req.rawQuery.empty()) url += "?" + req.rawQuery;
  Transfer t(ex, body);
  curlApi().easy_setopt(h, CURLOPT_URL, url.c_str());
  curlApi().easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curlApi().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curlApi().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curlApi().easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curlApi().easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curlApi().easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curlApi().easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curlApi().easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curlApi().easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curlApi().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curlApi().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curlApi().easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  if (req.method == "HEAD") {
    curlApi().easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curlApi().easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    const bool bodyMethod = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    if (body.held() && (body.length() != 0 || bodyMethod)) {
      // Held whole: libcurl can send it again over a fresh connection if a kept one was dead.
      curlApi().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.length()));
      curlApi().easy_setopt(h, CURLOPT_POSTFIELDS, body.whole().c_str());
    } else if (!body.held()) {
      // A known length goes out as Content-Length, an unknown one (-1) chunked.
      curlApi().easy_setopt(h, CURLOPT_POST, 1L);
      curlApi().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.length()));
      curlApi().easy_setopt(h, CURLOPT_READFUNCTION, onUpload);
      curlApi().easy_setopt(h, CURLOPT_READDATA, &t);
    }
  }

  CURLcode rc = perform(lease.p);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.clientFailed)) {
    logProxyError(t.bodyFailed  ? "reading the request body failed"
                  : t.cancelled ? "context canceled"
                                : curlErrorText(rc, errbuf));
    if (!t.headSent) {
      ex.respond(Response{502, {}, {}});
    } else {
      ex.abort();
    }
    return;
  }
  if (t.clientFailed) return ex.abort();
  if (t.sentWhole) return;
  t.sendHead();
  ex.endStream(t.trailers);
}

}  // namespace

Handler makeApiProxy(ProxyTarget target) {
  auto pool = std::make_shared<HandlePool>();
  return [target = std::move(target), pool](Exchange& ex) {
    if (isUpgradeRequest(ex.request())) {
      serveUpgrade(ex, target);
    } else {
      serveForward(ex, target, *pool);
    }
  };
}

}  // namespace net
