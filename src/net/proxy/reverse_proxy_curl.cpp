// The cloud API proxy's forwarding over libcurl: a pool of easy handles keeps connections to the
// cloud server alive, and the answer streams to the client as libcurl hands it over.
#include "net/client/curl_api.h"
#include "net/client/http_client.h"
#include "net/proxy/proxy_body.h"
#include "net/proxy/proxy_internal.h"
#include "net/proxy/reverse_proxy.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "util/strings.h"

namespace net {

// ---- libcurl plumbing --------------------------------------------------------------------------

std::string curlErrorText(int rc, const char* errbuf) {
  return errbuf[0] ? std::string(errbuf) : std::string(curlApi().easy_strerror(static_cast<CURLcode>(rc)));
}

namespace {

// What libcurl asks the transfer's loop to wait for: its sockets (told through the multi handle's
// socket callback) and its next deadline (the timer callback).
struct SocketWaits {
  static constexpr int kMax = 4;  // a transfer uses one or two sockets (two while connecting)
  pollfd fds[kMax] = {};
  int count = 0;
  bool overflow = false;  // more sockets than kMax: the loop then lets libcurl look at all of them
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

int onSocket(CURL*, curl_socket_t s, int what, void* userp, void*) {
  auto* w = static_cast<SocketWaits*>(userp);
  int i = 0;
  while (i < w->count && w->fds[i].fd != s) ++i;
  if (what == CURL_POLL_REMOVE) {
    if (i < w->count) w->fds[i] = w->fds[--w->count];
    return 0;
  }
  if (i == w->count) {
    if (w->count == SocketWaits::kMax) {
      w->overflow = true;
      return 0;
    }
    ++w->count;
  }
  const short events =
      static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
  w->fds[i] = pollfd{s, events, 0};
  return 0;
}

int onTimer(CURLM*, long ms, void* userp) {
  auto* w = static_cast<SocketWaits*>(userp);
  if (ms < 0) {
    w->deadline.reset();
  } else {
    w->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  return 0;
}

// The request's header list for libcurl, in memory the pooled handle keeps, so a request reuses what
// the one before it allocated (curl_slist_append makes two blocks per line). libcurl only reads the
// list, during the transfer. "Name;" sends an empty value, "Name:" keeps libcurl from sending its own.
class HeaderLines {
 public:
  curl_slist* build(const Headers& headers, const char* const* suppress, std::size_t suppressCount) {
    text_.clear();
    ends_.clear();
    for (const auto& h : headers) {
      text_ += h.name;
      if (h.value.empty()) {
        text_ += ';';
      } else {
        text_ += ": ";
        text_ += h.value;
      }
      endLine();
    }
    for (std::size_t i = 0; i < suppressCount; ++i) {
      text_ += suppress[i];
      text_ += ':';
      endLine();
    }
    // The text is complete, so pointers into it stay valid until the next build.
    nodes_.assign(ends_.size(), curl_slist{});
    std::size_t start = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i].data = text_.data() + start;
      nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
      start = ends_[i];
    }
    return nodes_.empty() ? nullptr : nodes_.data();
  }

 private:
  void endLine() {
    text_ += '\0';
    ends_.push_back(text_.size());
  }

  std::string text_;
  std::vector<std::size_t> ends_;
  std::vector<curl_slist> nodes_;
};

// A transfer's handle with the multi handle that drives it and keeps its connections. Lives at one
// address for its whole life: the multi handle's callbacks point at its waits.
struct PooledHandle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  SocketWaits waits;
  HeaderLines headerLines;
};

struct HandleDeleter {
  void operator()(PooledHandle* p) const {
    if (p->easy) curlApi().easy_cleanup(p->easy);
    if (p->multi) curlApi().multi_cleanup(p->multi);  // closes the connections it kept
    delete p;
  }
};
using Handle = std::unique_ptr<PooledHandle, HandleDeleter>;

// Handles keep their connections to the cloud server alive between requests. Taking and giving
// back happen under a CurlHold; when the library is about to be unloaded, the idle handles go first.
class HandlePool {
 public:
  HandlePool() : unloadHook_([this] { dropIdle(); }) {}
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;

  // A handle ready for a new transfer; empty when libcurl cannot make one.
  Handle take() {
    Handle p;
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        p = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (p) {
      curlApi().easy_reset(p->easy);  // outside the lock: other requests need not wait for it
      return p;
    }
    p.reset(new PooledHandle);
    p->easy = curlApi().easy_init();
    p->multi = curlApi().multi_init();
    if (!p->easy || !p->multi) return {};
    const CurlApi& api = curlApi();
    api.multi_setopt(p->multi, CURLMOPT_SOCKETFUNCTION, onSocket);
    api.multi_setopt(p->multi, CURLMOPT_SOCKETDATA, &p->waits);
    api.multi_setopt(p->multi, CURLMOPT_TIMERFUNCTION, onTimer);
    api.multi_setopt(p->multi, CURLMOPT_TIMERDATA, &p->waits);
    return p;
  }
  void give(Handle p) {
    std::lock_guard lock(mu_);
    if (idle_.size() < 32) idle_.push_back(std::move(p));
    // else the parameter cleans it up on the way out, after the lock and still under the caller's hold
  }
  ~HandlePool() {
    std::vector<Handle> idle;
    {
      std::lock_guard lock(mu_);
      idle.swap(idle_);
    }
    if (idle.empty()) return;
    const CurlHold hold;  // not under mu_: an unload takes the library's lock, then mu_
    idle.clear();
  }

 private:
  // Runs under the library's lock with no hold left, so no request is taking or giving a handle.
  void dropIdle() {
    std::lock_guard lock(mu_);
    idle_.clear();
  }

  std::mutex mu_;
  std::vector<Handle> idle_;
  CurlUnloadHook unloadHook_;  // last member: unregistered first, before the handles go
};

struct HandleLease {
  HandlePool& pool;
  Handle p;
  ~HandleLease() {
    if (p) pool.give(std::move(p));
  }
};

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
  bool sentWhole = false;   // head and whole body went out as one answer
  bool bodyFailed = false;  // the page's request body broke off on its way through

  // Sends the head; with the body's first piece when that piece is the whole declared body (the
  // usual small JSON answer), so head and body leave in one write instead of two.
  void sendHead(std::string_view firstPiece = {}) {
    if (headSent) return;
    headSent = true;
    ClientHead head = clientHead(std::move(headers));  // not read again: a later line is a trailer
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

// Runs the transfer as curl_easy_perform would, waiting on the sockets libcurl names. Told which
// socket is ready, libcurl reads it without asking the kernel again (curl_multi_perform polls the
// socket once more before it reads, and curl_multi_wait polls a wake-up descriptor as well); and
// whether the page has gone is asked here rather than from libcurl's progress callback.
CURLcode perform(PooledHandle& p, Transfer& t) {
  using Clock = std::chrono::steady_clock;
  const CurlApi& api = curlApi();
  // Not cleared between transfers: libcurl tells of a kept connection's socket only when its wants change.
  SocketWaits& w = p.waits;
  if (api.multi_add_handle(p.multi, p.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;  // stays unless libcurl reports the transfer done
  int running = 0;
  w.deadline.reset();  // the timer is one-shot: running it may set the next one, or none
  CURLMcode mc = api.multi_socket_action(p.multi, CURL_SOCKET_TIMEOUT, 0, &running);
  // Asking the socket whether the page left is a system call: a short exchange never asks, a long
  // one asks this often, and at least once a second while it waits.
  constexpr auto kGoneCheckEvery = std::chrono::milliseconds(20);
  auto nextGoneCheck = Clock::now() + kGoneCheckEvery;
  while (mc == CURLM_OK && running) {
    int waitMs = 1000;
    if (w.deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*w.deadline - Clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, waitMs));
    }
    int ready = 0;
    if (w.overflow) {
      // More sockets than the list holds (not seen in practice): libcurl waits on all of them itself.
      mc = api.multi_wait(p.multi, nullptr, 0, waitMs, nullptr);
      if (mc == CURLM_OK) mc = api.multi_perform(p.multi, &running);
    } else {
      ready = ::poll(w.fds, static_cast<nfds_t>(w.count), waitMs);
      if (ready < 0 && errno != EINTR) {
        mc = CURLM_INTERNAL_ERROR;
        break;
      }
    }
    if (ready > 0) {
      pollfd fired[SocketWaits::kMax];  // a copy: the calls below may change the list
      const int n = w.count;
      std::copy(w.fds, w.fds + n, fired);
      for (int i = 0; i < n && mc == CURLM_OK; ++i) {
        const short re = fired[i].revents;
        if (!re) continue;
        const int bits = ((re & (POLLIN | POLLHUP)) ? CURL_CSELECT_IN : 0) | ((re & POLLOUT) ? CURL_CSELECT_OUT : 0) |
                         ((re & (POLLERR | POLLNVAL)) ? CURL_CSELECT_ERR : 0);
        mc = api.multi_socket_action(p.multi, fired[i].fd, bits, &running);
      }
    }
    const auto now = Clock::now();
    if (mc == CURLM_OK && running && w.deadline && now >= *w.deadline) {
      w.deadline.reset();
      mc = api.multi_socket_action(p.multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    // Once the whole answer is out, a page closing its connection is no failure of this call.
    if (mc == CURLM_OK && running && !t.sentWhole && now >= nextGoneCheck) {
      nextGoneCheck = now + kGoneCheckEvery;
      if (t.ex.clientGone()) {
        t.cancelled = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
    }
  }
  int left = 0;
  while (CURLMsg* msg = api.multi_info_read(p.multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == p.easy) result = msg->data.result;
  }
  if (mc != CURLM_OK) result = CURLE_OUT_OF_MEMORY;
  api.multi_remove_handle(p.multi, p.easy);
  return result;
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

  HandleLease lease{pool, pool.take()};
  if (!lease.p) {
    logProxyError("libcurl cannot start a transfer");
    return ex.respond(Response{502, {}, {}});
  }
  CURL* h = lease.p->easy;
  // Keep libcurl from adding headers the page did not send.
  const char* suppress[3] = {"Expect"};
  std::size_t suppressCount = 1;
  if (!headers.has("Accept")) suppress[suppressCount++] = "Accept";
  if (!headers.has("Content-Type")) suppress[suppressCount++] = "Content-Type";
  curl_slist* list = lease.p->headerLines.build(headers, suppress, suppressCount);
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string url = target.origin() + req.rawPath;
  if (!req.rawQuery.empty()) url += "?" + req.rawQuery;
  Transfer t(ex, body);
  curlApi().easy_setopt(h, CURLOPT_URL, url.c_str());
  curlApi().easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curlApi().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curlApi().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curlApi().easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curlApi().easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curlApi().easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curlApi().easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curlApi().easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curlApi().easy_setopt(h, CURLOPT_WRITEDATA, &t);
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

  CURLcode rc = perform(*lease.p, t);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.clientFailed)) {
    logProxyError(t.bodyFailed  ? "reading the request body failed"
                  : t.cancelled ? kPageCancelledRequest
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
