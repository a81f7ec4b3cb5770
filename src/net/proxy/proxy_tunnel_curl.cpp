// The proxy's protocol switch: an upgrade request goes out over a connect-only libcurl connection
// (TLS included); after "101 Switching Protocols" bytes are copied both ways until one side closes.
#include <poll.h>

#include <cerrno>
#include <memory>

#include "net/client/curl_api.h"
#include "net/proxy/proxy_internal.h"
#include "net/proxy/reverse_proxy.h"
#include "util/strings.h"

namespace net {

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curlApi().easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

constexpr std::size_t kMaxAnswerHead = 1 << 20;
constexpr unsigned long long kMaxRefusalBody = 64ull << 20;

bool curlSendAll(CURL* h, curl_socket_t fd, std::string_view data) {
  while (!data.empty()) {
    size_t sent = 0;
    CURLcode rc = curlApi().easy_send(h, data.data(), data.size(), &sent);
    if (rc == CURLE_AGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      continue;
    }
    if (rc != CURLE_OK) return false;
    data.remove_prefix(sent);
  }
  return true;
}

struct RecvResult {
  bool open = true;     // false at end of stream or on error
  bool drained = true;  // false when `limit` stopped the reading before the connection ran dry
};

// Reads what the connection has, up to about `limit` bytes. It reads until libcurl says "again":
// a TLS layer can hold decrypted bytes that poll() on the socket does not report.
RecvResult curlRecvSome(CURL* h, std::string& into, std::size_t limit = 1 << 20) {
  char buf[16384];
  std::size_t total = 0;
  for (;;) {
    if (total >= limit) return {true, false};
    size_t got = 0;
    CURLcode rc = curlApi().easy_recv(h, buf, sizeof buf, &got);
    if (rc == CURLE_AGAIN) return {true, true};
    if (rc != CURLE_OK || got == 0) return {false, true};
    into.append(buf, got);
    total += got;
  }
}

// Reads an HTTP answer from a connect-only connection, waiting for bytes only while the client stays.
class UpstreamReader {
 public:
  UpstreamReader(CURL* h, curl_socket_t fd, Exchange& ex) : h_(h), fd_(fd), ex_(ex) {}

  bool clientLeft = false;
  std::string& buffered() { return buf_; }

  // The next line without its CRLF.
  bool line(std::string* out) {
    std::size_t eol;
    while ((eol = buf_.find("\r\n")) == std::string::npos) {
      if (buf_.size() > kMaxAnswerHead || !fill()) return false;
    }
    out->assign(buf_, 0, eol);
    buf_.erase(0, eol + 2);
    return true;
  }

  bool exact(std::size_t n, std::string* out) {
    while (buf_.size() < n) {
      if (!fill()) return false;
    }
    out->append(buf_, 0, n);
    buf_.erase(0, n);
    return true;
  }

  // Everything up to the end of the connection; false when the client left first.
  bool rest(std::string* out) {
    while (fill()) {}
    *out += buf_;
    buf_.clear();
    return !clientLeft;
  }

 private:
  bool fill() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int rc = ::poll(&p, 1, 1000);
      if (rc < 0 && errno != EINTR) return false;
      if (rc <= 0) {
        if (ex_.clientGone()) {
          clientLeft = true;
          return false;
        }
        continue;
      }
      const std::size_t before = buf_.size();
      const bool open = curlRecvSome(h_, buf_).open;
      if (buf_.size() > before) return true;
      if (!open) return false;
    }
  }

  CURL* h_;
  curl_socket_t fd_;
  Exchange& ex_;
  std::string buf_;
};

bool readHeaderLines(UpstreamReader& in, Headers* into) {
  for (;;) {
    std::string line;
    if (!in.line(&line)) return false;
    if (line.empty()) return true;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    into->add(canonicalHeaderName(util::trim(std::string_view(line).substr(0, colon))),
              std::string(util::trim(std::string_view(line).substr(colon + 1))));
  }
}

struct AnswerHead {
  int status = 0;
  Headers headers;
};

// The final head of the answer: interim heads (1xx other than 101) are skipped.
bool readAnswerHead(UpstreamReader& in, AnswerHead* head) {
  for (;;) {
    std::string statusLine;
    if (!in.line(&statusLine)) return false;
    const auto sp = statusLine.find(' ');
    if (!util::startsWith(statusLine, "HTTP/") || sp == std::string::npos) return false;
    head->status = std::atoi(statusLine.substr(sp + 1, 3).c_str());
    head->headers = Headers{};
    if (!readHeaderLines(in, &head->headers)) return false;
    if (head->status == 101 || head->status >= 200) return true;
  }
}

bool readChunkedBody(UpstreamReader& in, std::string* body, Headers* trailers) {
  for (;;) {
    std::string sizeLine;
    if (!in.line(&sizeLine)) return false;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(sizeLine.c_str(), &end, 16);
    if (end == sizeLine.c_str() || size > kMaxRefusalBody - body->size()) return false;
    if (size == 0) return readHeaderLines(in, trailers);
    std::string chunk;
    if (!in.exact(static_cast<std::size_t>(size) + 2, &chunk)) return false;
    body->append(chunk, 0, static_cast<std::size_t>(size));
  }
}

// The cloud server refused the switch: its answer goes back as an ordinary one, framed anew.
void passRefusal(Exchange& ex, UpstreamReader& in, const AnswerHead& head) {
  const bool chunked = headerListHas(head.headers.values("Transfer-Encoding"), "chunked");
  const std::string* length = head.headers.find("Content-Length");
  std::string body;
  Headers trailers;
  bool complete = true;
  if (head.status == 204 || head.status == 304) {
    // no body
  } else if (chunked) {
    complete = readChunkedBody(in, &body, &trailers);
  } else if (length) {
    const unsigned long long n = std::strtoull(length->c_str(), nullptr, 10);
    complete = n <= kMaxRefusalBody && in.exact(static_cast<std::size_t>(n), &body);
  } else {
    complete = in.rest(&body);
  }
  if (!complete) {
    logProxyError(in.clientLeft ? kPageCancelledRequest : "the cloud closed the connection before its answer ended");
    ex.respond(Response{502, {}, {}});
    return;
  }
  Headers out = head.headers;
  const std::string announced = announcedTrailers(out);
  removeHopByHop(out);
  out.remove("Content-Length");
  if (!announced.empty()) out.add("Trailer", announced);
  const bool withTrailers = !announced.empty() || !trailers.empty();
  if (!ex.beginStream(head.status, out, withTrailers ? -1 : static_cast<long long>(body.size())) ||
      !ex.writeBody(body, true) || !ex.endStream(trailers)) {
    ex.abort();
  }
}

}  // namespace

void serveUpgrade(Exchange& ex, const ProxyTarget& target) {
  const Request& req = ex.request();
  auto body = readBodyOrAnswer502(ex);
  if (!body) return;
  // A tunnel owns its connection for its whole life, so it has a handle of its own that never goes
  // back to the pool: cleaning the handle up is what closes the connection towards the cloud server.
  // (FORBID_REUSE is no help here: libcurl would let go of the connection before it could be used.)
  // The hold keeps the library loaded for the tunnel's whole life.
  const CurlHold hold;
  Easy easy(curlApi().easy_init());
  if (!easy) {
    logProxyError("out of memory");
    ex.respond(Response{502, {}, {}});
    return;
  }
  CURL* h = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string url = target.origin() + req.rawPath;
  curlApi().easy_setopt(h, CURLOPT_URL, url.c_str());
  curlApi().easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curlApi().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curlApi().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curlApi().easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  CURLcode rc = curlApi().easy_perform(h);
  if (rc != CURLE_OK) {
    logProxyError(curlErrorText(rc, errbuf));
    ex.respond(Response{502, {}, {}});
    return;
  }
  curl_socket_t up = CURL_SOCKET_BAD;
  curlApi().easy_getinfo(h, CURLINFO_ACTIVESOCKET, &up);

  std::string head =
      req.method + " " + req.rawPath + (req.rawQuery.empty() ? "" : "?" + req.rawQuery) + " HTTP/1.1\r\n";
  for (const auto& f : outgoingHeaders(req, target, true)) head += f.name + ": " + f.value + "\r\n";
  if (!body->empty()) head += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  head += "\r\n";
  head += *body;
  if (!curlSendAll(h, up, head)) {
    logProxyError(curlErrorText(CURLE_SEND_ERROR, errbuf));
    ex.respond(Response{502, {}, {}});
    return;
  }

  UpstreamReader in(h, up, ex);
  AnswerHead answer;
  if (!readAnswerHead(in, &answer)) {
    logProxyError(in.clientLeft ? kPageCancelledRequest : "the cloud's answer is not HTTP");
    ex.respond(Response{502, {}, {}});
    return;
  }
  if (answer.status != 101) return passRefusal(ex, in, answer);

  Headers out = answer.headers;
  removeHopByHop(out);
  out.add("Connection", "Upgrade");
  out.add("Upgrade", answer.headers.get("Upgrade"));
  auto taken = ex.takeOver();
  if (!taken) return;
  platform::Socket& client = taken->socket;
  std::string switched = "HTTP/1.1 101 Switching Protocols\r\n";
  for (const auto& f : out) switched += f.name + ": " + f.value + "\r\n";
  switched += "\r\n" + in.buffered();
  if (!client.writeAll(switched)) return;
  if (!taken->buffered.empty() && !curlSendAll(h, up, taken->buffered)) return;

  // Copy bytes both ways until either side closes; both connections close on the way out.
  bool upstreamDrained = true;
  for (;;) {
    pollfd fds[2] = {{client.fd(), POLLIN, 0}, {up, POLLIN, 0}};
    if (::poll(fds, 2, upstreamDrained ? -1 : 0) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      char buf[16384];
      auto n = client.readSome(buf, sizeof buf);
      if (n <= 0 || !curlSendAll(h, up, std::string_view(buf, static_cast<std::size_t>(n)))) return;
    }
    if (fds[1].revents || !upstreamDrained) {
      std::string data;
      const RecvResult r = curlRecvSome(h, data);
      upstreamDrained = r.drained;
      if (!data.empty() && !client.writeAll(data)) return;
      if (!r.open) return;
    }
  }
}

}  // namespace net
