/*
 * Runs an HTTP server on a loopback port that answers every request with one scripted
 * UpstreamAnswer. ConnectionHost hands each connection to serve, which reads requests one after
 * another, records them and writes the current answer. The body goes out with a Content-Length, as
 * chunks with trailers, or until the connection closes. An answer may hold before its head or
 * between pieces until release() grants a permit. A 101 answer to a request carrying Upgrade turns
 * the connection into an echo that keeps what it relays. mu_ guards the answer, requests, permits,
 * close count and echoed bytes, and changed_ wakes every waiter.
 */
#include "support/fake_upstream.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/wire_reader.h"
#include "util/strings.h"

namespace testing_support {

namespace {

// A held answer gives up waiting after this long, so a broken test fails instead of hanging.
constexpr auto kHoldLimit = std::chrono::seconds(10);

// Reads one request; false when the connection ended before a whole one arrived.
bool readRequest(WireReader& in, UpstreamRequest* req) {
  // For a chunked body, rawBody keeps the wire form (size lines, chunk data with their CRLFs,
  // trailers) while body gets only the data: "5\r\nhello\r\n0\r\n\r\n" leaves that whole text in
  // rawBody and "hello" in body.
  RequestHead head;
  if (!readRequestHead(in, &head)) return false;
  req->requestLine = std::move(head.requestLine);
  req->headerLines = std::move(head.headerLines);
  req->headers = std::move(head.headers);
  if (util::iequals(req->headers.get("Transfer-Encoding"), "chunked")) {
    for (;;) {
      std::string sizeLine;
      if (!in.line(&sizeLine)) return false;
      req->rawBody += sizeLine + "\r\n";
      // Base-16 strtoul stops at the first non-hex character, so a chunk extension after ';' is
      // ignored, and a size line that is not a number reads as 0 and ends the body.
      const std::size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
      if (size == 0) {
        for (;;) {  // trailer lines up to the empty line
          std::string trailer;
          if (!in.line(&trailer)) return false;
          req->rawBody += trailer + "\r\n";
          if (trailer.empty()) return true;
        }
      }
      std::string chunk;
      // Each chunk is read with its two closing CRLF bytes, which are then cut off for body.
      if (!in.bytes(size + 2, &chunk)) return false;
      req->rawBody += chunk;
      req->body += chunk.substr(0, size);
    }
  }
  // Reached only without chunked framing, which returns above; here body and rawBody are the same
  // bytes.
  if (auto cl = req->headers.find("Content-Length")) {
    if (!in.bytes(std::strtoul(cl->c_str(), nullptr, 10), &req->rawBody)) return false;
    req->body = req->rawBody;
  }
  return true;
}

// Matches the name case-insensitively and ignores blanks around it, so "content-length : 5" counts
// as a Content-Length line.
bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& l : lines) {
    auto colon = l.find(':');
    if (colon != std::string::npos && util::iequals(util::trim(std::string_view(l).substr(0, colon)), name)) return true;
  }
  return false;
}

}  // namespace

// ---- scripted answers --------------------------------------------------------------------------

UpstreamAnswer UpstreamAnswer::fixed(int status, std::vector<std::string> headerLines, std::string body) {
  UpstreamAnswer a;
  a.status = status;
  a.headerLines = std::move(headerLines);
  a.pieces = {std::move(body)};
  return a;
}

UpstreamAnswer UpstreamAnswer::chunked(int status, std::vector<std::string> headerLines,
                                       std::vector<std::string> pieces, std::vector<std::string> trailerLines) {
  UpstreamAnswer a;
  a.status = status;
  a.headerLines = std::move(headerLines);
  a.pieces = std::move(pieces);
  a.trailerLines = std::move(trailerLines);
  a.framing = Framing::Chunked;
  return a;
}

UpstreamAnswer UpstreamAnswer::untilClose(int status, std::vector<std::string> headerLines,
                                          std::vector<std::string> pieces) {
  UpstreamAnswer a;
  a.status = status;
  a.headerLines = std::move(headerLines);
  a.pieces = std::move(pieces);
  a.framing = Framing::UntilClose;
  return a;
}

// Waits before its head until release() or kHoldLimit, then sends "late" as an ordinary 200.
UpstreamAnswer UpstreamAnswer::slow() {
  UpstreamAnswer a = fixed(200, {"Content-Type: text/plain"}, "late");
  a.holdBeforeHead = true;
  return a;
}

// The afterSwitch bytes are written straight after the 101 head, before any echoed data.
UpstreamAnswer UpstreamAnswer::switchProtocols(std::vector<std::string> headerLines, std::string afterSwitch) {
  UpstreamAnswer a;
  a.status = 101;
  a.headerLines = std::move(headerLines);
  a.switchAndEcho = true;
  a.afterSwitch = std::move(afterSwitch);
  return a;
}

// ---- server ------------------------------------------------------------------------------------

FakeUpstream::FakeUpstream() {
  // Set before start, so a request arriving at once already has an answer.
  answer_ = UpstreamAnswer::fixed(200, {"Content-Type: text/plain"}, "ok");
  host_.start([this](platform::Socket& sock) { serve(sock); });
}

FakeUpstream::~FakeUpstream() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  host_.stop();
}

void FakeUpstream::answerWith(UpstreamAnswer answer) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
}

// Permits add up: each hold consumes one, so two releases let two holds go, and a release made
// before any hold is kept for the next one.
void FakeUpstream::release() {
  {
    std::lock_guard lock(mu_);
    ++permits_;
  }
  changed_.notify_all();
}

std::vector<UpstreamRequest> FakeUpstream::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool FakeUpstream::waitForRequests(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

// Counts both clients that left during a hold and echo connections that ended.
bool FakeUpstream::waitForCloses(int n, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closes_ >= n; });
}

std::string FakeUpstream::echoed() const {
  std::lock_guard lock(mu_);
  return echoed_;
}

void FakeUpstream::noteClose() {
  {
    std::lock_guard lock(mu_);
    ++closes_;
  }
  changed_.notify_all();
}

void FakeUpstream::serve(platform::Socket& sock) {
  WireReader in(sock);
  // onThisConnection numbers the requests on one connection; with dropKeptConnections the second
  // request on a reused connection closes it unanswered and unrecorded.
  for (int onThisConnection = 1;; ++onThisConnection) {
    UpstreamRequest req;
    if (!readRequest(in, &req)) break;
    UpstreamAnswer answer;
    {
      std::lock_guard lock(mu_);
      // The answer is copied under the lock, so an answerWith during a slow send changes only
      // later requests.
      answer = answer_;
      if (answer.dropKeptConnections && onThisConnection > 1) break;
      requests_.push_back(req);
    }
    changed_.notify_all();
    // The switch needs Upgrade on the request; without it a 101 answer goes out as a plain head
    // with no body. Bytes the reader already took past the request are handed to echo first.
    if (answer.switchAndEcho && req.headers.has("Upgrade")) {
      if (!sendAnswer(sock, req, answer)) break;
      echo(sock, std::move(in.pending()));
      break;
    }
    if (!sendAnswer(sock, req, answer)) break;
    // Until-close framing, or a client that asked for Connection: close, ends the connection after
    // one answer.
    if (answer.framing == Framing::UntilClose || util::iequals(req.headers.get("Connection"), "close")) break;
  }
}

// Each pass polls peerClosed outside the lock and then waits at most 10 ms; at the deadline it
// returns true, so the answer goes out late rather than never.
bool FakeUpstream::hold(platform::Socket& sock) {
  const auto deadline = std::chrono::steady_clock::now() + kHoldLimit;
  std::unique_lock lock(mu_);
  for (;;) {
    if (permits_ > 0) {
      --permits_;
      return true;
    }
    if (stopping_) return false;
    if (std::chrono::steady_clock::now() >= deadline) return true;
    lock.unlock();
    const bool closed = sock.peerClosed();
    lock.lock();
    if (closed) {
      ++closes_;
      changed_.notify_all();
      return false;
    }
    changed_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

bool FakeUpstream::sendAnswer(platform::Socket& sock, const UpstreamRequest& req, const UpstreamAnswer& answer) {
  if (answer.holdBeforeHead && !hold(sock)) return false;
  const bool headRequest = util::startsWith(req.requestLine, "HEAD ");
  // HEAD, 1xx, 204 and 304 answers get the head only, whatever pieces were scripted.
  const bool bodyless = headRequest || answer.status < 200 || answer.status == 204 || answer.status == 304;

  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(net::statusText(answer.status)) + "\r\n";
  for (const auto& line : answer.headerLines) out += line + "\r\n";
  // Content-Length is added only for Length framing when the script gave none: declaredLength when
  // it is 0 or more, otherwise the sum of the pieces ("ab" and "cde" give 5). A declared length
  // can therefore differ from the bytes actually sent.
  if (answer.framing == Framing::Length && !hasHeader(answer.headerLines, "Content-Length") &&
      answer.status >= 200 && answer.status != 204 && answer.status != 304) {
    long long total = answer.declaredLength;
    if (total < 0) {
      total = 0;
      for (const auto& p : answer.pieces) total += static_cast<long long>(p.size());
    }
    out += "Content-Length: " + std::to_string(total) + "\r\n";
  }
  if (answer.framing == Framing::Chunked) out += "Transfer-Encoding: chunked\r\n";
  out += "\r\n";
  if (answer.switchAndEcho) out += answer.afterSwitch;
  if (bodyless) return sock.writeAll(out);

  for (std::size_t i = 0; i < answer.pieces.size(); ++i) {
    const std::string& piece = answer.pieces[i];
    if (answer.framing == Framing::Chunked) {
      // An empty piece is skipped, since a zero-size chunk would end the body early; sizes go out
      // in hex, so 26 bytes become "1a".
      if (!piece.empty()) out += util::format("%llx\r\n", static_cast<unsigned long long>(piece.size())) + piece + "\r\n";
    } else {
      out += piece;
    }
    // What is built so far is flushed before each hold, so the client has the earlier pieces while
    // the rest waits.
    if (answer.holdBetweenPieces && i + 1 < answer.pieces.size()) {
      if (!sock.writeAll(out)) return false;
      out.clear();
      if (!hold(sock)) return false;
    }
  }
  if (answer.framing == Framing::Chunked) {
    // The zero chunk, the trailer lines and an empty line end a chunked body.
    out += "0\r\n";
    for (const auto& line : answer.trailerLines) out += line + "\r\n";
    out += "\r\n";
  }
  return sock.writeAll(out);
}

void FakeUpstream::echo(platform::Socket& sock, std::string pending) {
  // Each relayed piece is appended to echoed_ under the lock before it is written back.
  auto keep = [&](std::string_view data) {
    std::lock_guard lock(mu_);
    echoed_ += data;
  };
  if (!pending.empty()) {
    keep(pending);
    if (!sock.writeAll(pending)) return;
  }
  for (;;) {
    char buf[16384];
    auto n = sock.readSome(buf, sizeof buf);
    if (n <= 0) {
      bool stopping;
      {
        std::lock_guard lock(mu_);
        stopping = stopping_;
      }
      // An end of reading during shutdown is not counted, so waitForCloses sees only connections
      // the client ended.
      if (!stopping) noteClose();
      return;
    }
    std::string_view data(buf, static_cast<std::size_t>(n));
    keep(data);
    if (!sock.writeAll(data)) return;
  }
}

std::uint16_t unusedPort() {
  std::string error;
  // Port 0 lets the system choose; the listener closes when l goes out of scope, so the port is
  // returned with nothing listening on it.
  auto l = platform::listenTcp("127.0.0.1", 0, false, &error);
  if (!l) throw std::runtime_error(error);
  return l->port();
}

}  // namespace testing_support
