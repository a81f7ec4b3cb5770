/*
 * Drives one HTTP/1.x connection over a platform socket with a Beast parser. Heads are read into
 * buffer_ and parsed there. acceptHead copies a finished head into req_ and resets the per-request
 * flags. serveRequest runs the gates and the router, which answer through the Exchange methods.
 * Bodies are read only when a handler asks, straight into its buffers, and an unread rest is
 * drained or leads to a close. Answers are assembled in out_ and written by flushOut. closeAfter_
 * gathers every reason to end the connection and decides whether run() and serve() go on.
 */
#include "net/server_connection.h"

#include <boost/beast/http/read.hpp>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>

#include "log/logger.h"
#include "net/local_answers.h"
#include "platform/platform.h"
#include "util/strings.h"
#include "util/time_format.h"

namespace net {
namespace http = boost::beast::http;

namespace {

// "Date" header value, formatted once per second per thread.
const std::string& currentHttpDate() {
  // The cache is per thread, so no locking is needed: each thread formats the date at most once
  // per distinct second.
  thread_local std::time_t last = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    text = util::formatHttpDate(now);
  }
  return text;
}

bool bodyless(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

constexpr std::size_t kHeadLimit = 1 << 20;
constexpr std::size_t kReadPiece = 16 * 1024;

}  // namespace

Connection::Connection(platform::Socket socket, const Router& router, const GateConfig& gates)
    : sock_(std::move(socket)), stream_(sock_), router_(router), gates_(gates) {}

Connection::State Connection::readHead(Read how) {
  char piece[kReadPiece];
  const std::ptrdiff_t n = how == Read::Wait ? sock_.readSome(piece, sizeof piece) : sock_.readNow(piece, sizeof piece);
  if (n == platform::Socket::kNothingYet) return State::WaitingHead;
  if (n < 0) return State::Done;  // reset or broken: nothing to answer to
  if (n == 0) {
    // The client ended the stream: between requests that is a plain close; within a head, the head
    // is broken and gets its 400.
    if (headStarted()) refuseHead(http::error::partial_message);
    return State::Done;
  }
  const auto size = static_cast<std::size_t>(n);
  auto room = buffer_.prepare(size);
  std::copy_n(piece, size, static_cast<char*>(room.data()));
  buffer_.commit(size);
  return parseHead();
}

Connection::State Connection::parseHead() {
  // A fresh parser is made only when no head is in progress, so a head split over several reads
  // keeps its partial parse. The body limit is lifted here and set again only by readBodyUpTo.
  if (!headInProgress_) {
    parser_.emplace();
    parser_->header_limit(kHeadLimit);
    parser_->body_limit(boost::none);
    headInProgress_ = true;
  }
  while (!parser_->is_header_done()) {
    if (buffer_.size() == 0) return State::WaitingHead;
    boost::system::error_code ec;
    const std::size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) return State::WaitingHead;
    if (ec) {
      refuseHead(ec);
      return State::Done;
    }
    // No progress and no error means the parser wants more than is buffered; without this return
    // the loop would spin.
    if (used == 0 && !parser_->is_header_done()) return State::WaitingHead;
  }
  headInProgress_ = false;
  return acceptHead() ? State::HeadReady : State::Done;
}

void Connection::refuseHead(const boost::system::error_code& ec) {
  // Overflow past kHeadLimit (1 MiB) gets 431 and any other parse error gets 400. Both replies say
  // Connection: close, and the caller ends the connection.
  const bool tooLarge = ec == http::error::header_limit;
  std::string body = tooLarge ? "431 Request Header Fields Too Large" : "400 Bad Request";
  sock_.writeAll(util::format("HTTP/1.1 %s\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n%s",
                              body.c_str(), body.c_str()));
}

bool Connection::acceptHead() {
  const auto& msg = parser_->get();
  req_ = Request{};
  req_.method = std::string(msg.method_string());
  req_.target = std::string(msg.target());
  req_.versionMajor = static_cast<int>(msg.version() / 10);
  req_.versionMinor = static_cast<int>(msg.version() % 10);
  for (const auto& f : msg) req_.headers.add(std::string(f.name_string()), std::string(f.value()));
  if (peer_.empty()) peer_ = sock_.peerAddress();
  req_.remoteAddr = peer_;

  std::string_view target = req_.target;
  // Absolute-form targets (a client talking to us as a proxy) keep only their path and query.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (util::startsWith(target, scheme)) {
      auto slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
  }
  auto q = target.find('?');
  req_.rawPath = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req_.rawQuery = std::string(target.substr(q + 1));
  // rawPath keeps the path as sent and path holds its decoded form. A malformed escape is answered
  // with 400, and the connection ends.
  if (!percentDecode(req_.rawPath, &req_.path)) {
    sock_.writeAll(
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
        "400 Bad Request: invalid URL escape");
    return false;
  }
  head_ = req_.method == "HEAD";
  body_.reset();
  bodyTried_ = false;
  bodyTooLarge_ = false;
  bodyFailed_ = false;
  continueSent_ = false;
  answered_ = false;
  framing_ = Framing::None;
  noBody_ = false;
  out_.clear();
  // Beast's keep_alive weighs the version and the Connection header, so an HTTP/1.0 request
  // without keep-alive, or one with "Connection: close", ends the connection after its answer.
  closeAfter_ = !parser_->keep_alive();
  return true;
}

void Connection::trimForParking() {
  if (headStarted()) return;
  // The finished request's parser (with its header fields) and the buffer's capacity are of no
  // use until the next head comes.
  parser_.reset();
  headInProgress_ = false;
  buffer_.shrink_to_fit();
}

std::ptrdiff_t Connection::readBodySome(char* data, std::size_t size) {
  if (bodyFailed_) return -1;
  if (parser_->is_done() || size == 0) return 0;
  if (!continueSent_) {
    continueSent_ = true;
    // 100 Continue is sent at most once, on the first body read, and only to HTTP/1.1 or later
    // clients that asked for it. A handler that never reads the body never invites it.
    if (util::iequals(req_.headers.get("Expect"), "100-continue") && req_.versionMinor >= 1) {
      sock_.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
    }
  }
  for (;;) {
    auto& body = parser_->get().body();
    // buffer_body writes straight into the caller's memory. The bytes delivered are the size given
    // minus what is left: 16384 offered with 4000 left means 12384 read. The pointers are cleared
    // afterwards so the parser keeps no hold on the caller's buffer.
    body.data = data;
    body.size = size;
    boost::system::error_code ec;
    http::read_some(stream_, buffer_, *parser_, ec);
    const std::size_t n = size - body.size;
    body.data = nullptr;
    body.size = 0;
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
      bodyFailed_ = true;
      // A failure makes the connection close after the answer. Bytes already delivered in this
      // step are still returned, and the failure shows as -1 on the next call.
      bodyTooLarge_ = ec == http::error::body_limit;
      closeAfter_ = true;
      return n > 0 ? static_cast<std::ptrdiff_t>(n) : -1;
    }
    // A step may parse only framing (a chunk's size line): read on until body bytes or the end come.
    if (n > 0 || parser_->is_done()) return static_cast<std::ptrdiff_t>(n);
  }
}

long long Connection::bodyLength() const {
  // -1 means the length is not known in advance (chunked). A request with no length header has an
  // empty body, hence 0.
  if (parser_->chunked()) return -1;
  auto declared = parser_->content_length();
  return declared ? static_cast<long long>(*declared) : 0;
}

std::optional<std::string> Connection::readBody() {
  if (bodyTried_) return body_;
  bodyTried_ = true;
  std::string all;
  // The reservation is capped at 1 MiB, so a large declared length alone reserves no more than
  // that before bytes arrive.
  if (auto declared = parser_->content_length()) all.reserve(std::min<std::uint64_t>(*declared, 1 << 20));
  constexpr std::size_t kPiece = 64 * 1024;
  for (;;) {
    const std::size_t at = all.size();
    all.resize(at + kPiece);
    const std::ptrdiff_t n = readBodySome(all.data() + at, kPiece);
    all.resize(at + static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
    if (n < 0 || bodyFailed_) return std::nullopt;
    if (n == 0) break;
  }
  body_ = std::move(all);
  return body_;
}

Exchange::BoundedBody Connection::readBodyUpTo(std::size_t limit) {
  if (!bodyTried_) {
    // A declared length over the limit is refused before a byte of the body is read (and before
    // "100 Continue"), so nothing is held in memory for it. A chunked body is counted as it comes.
    if (auto declared = parser_->content_length(); declared && *declared > limit) {
      // Marking the body as tried makes readBody return the unset body_ without reading. A limit
      // of 1000 with Content-Length 5000 therefore gives {nullopt, true} at once.
      bodyTried_ = true;
      bodyTooLarge_ = true;
      closeAfter_ = true;
    } else {
      // With the parser's body limit set, a longer chunked body fails the read with body_limit,
      // which readBodySome records as too large.
      parser_->body_limit(static_cast<std::uint64_t>(limit));
    }
  }
  auto bytes = readBody();
  if (bytes && bytes->size() > limit) return BoundedBody{std::nullopt, true};
  return BoundedBody{std::move(bytes), bodyTooLarge_};
}

void Connection::drainBody() {
  if (parser_->is_done() || closeAfter_) return;
  // What the handler left unread is read and dropped so that the connection can carry the next
  // request; a large rest is not worth the wait: the connection closes after the answer instead.
  constexpr std::size_t kDrainAtMost = 256 * 1024;
  char scrap[16 * 1024];
  std::size_t dropped = 0;
  while (!parser_->is_done()) {
    if (dropped >= kDrainAtMost) {
      closeAfter_ = true;
      return;
    }
    const std::ptrdiff_t n = readBodySome(scrap, sizeof scrap);
    if (n <= 0) {
      // A return of 0 before the end means the body did not finish, so the connection cannot carry
      // another request.
      if (n < 0 || !parser_->is_done()) closeAfter_ = true;
      return;
    }
    dropped += static_cast<std::size_t>(n);
  }
}

namespace {

// Header or trailer lines, each "Name: value" and CRLF.
void appendFields(std::string& out, const Headers& fields) {
  for (const auto& f : fields) {
    out += f.name;
    out += ": ";
    out += f.value;
    out += "\r\n";
  }
}

}  // namespace

void Connection::writeHead(int status, const Headers& headers, std::string_view framing) {
  out_ += "HTTP/1.1 ";
  out_ += std::to_string(status);
  out_ += ' ';
  out_ += statusText(status);
  out_ += "\r\n";
  appendFields(out_, headers);
  if (!headers.has("Date")) {
    out_ += "Date: ";
    out_ += currentHttpDate();
    out_ += "\r\n";
  }
  out_ += framing;
  if (closeAfter_ && status != 101) out_ += "Connection: close\r\n";
  out_ += "\r\n";
}

bool Connection::flushOut() {
  bool ok = sock_.writeAll(out_);
  out_.clear();
  if (!ok) closeAfter_ = true;
  return ok;
}

void Connection::respond(Response resp) {
  if (answered_) return;
  answered_ = true;
  // The request's body must be consumed before the next request can be read.
  drainBody();
  std::string framing;
  if (!bodyless(resp.status)) {
    // A Content-Length the handler set is kept. For a bodyless status, any length the handler set
    // is dropped.
    if (!resp.headers.has("Content-Length")) framing = "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
  } else {
    resp.headers.remove("Content-Length");
  }
  writeHead(resp.status, resp.headers, framing);
  if (!head_ && !bodyless(resp.status)) out_ += resp.body;
  flushOut();
}

bool Connection::beginStream(int status, const Headers& headers, long long length) {
  if (answered_) return false;
  answered_ = true;
  std::string framing;
  // For HEAD, the known length is still announced but nothing is sent; noBody_ makes writeBody
  // drop data.
  if (bodyless(status) || head_) {
    framing_ = Framing::None;
    noBody_ = true;
    if (length >= 0 && !bodyless(status)) framing = "Content-Length: " + std::to_string(length) + "\r\n";
  } else if (length >= 0) {
    framing_ = Framing::Length;
    framing = "Content-Length: " + std::to_string(length) + "\r\n";
  } else if (req_.versionMinor >= 1) {
    framing_ = Framing::Chunked;
    framing = "Transfer-Encoding: chunked\r\n";
  } else {
    framing_ = Framing::UntilClose;
    closeAfter_ = true;
  }
  writeHead(status, headers, framing);
  return flushOut();
}

bool Connection::writeBody(std::string_view data, bool flush) {
  if (noBody_ || data.empty()) return !closeAfter_ || framing_ == Framing::UntilClose;
  if (framing_ == Framing::Chunked) {
    // Each piece becomes one chunk with its size in hex: 300 bytes are sent as "12c\r\n", then the
    // bytes, then CRLF.
    out_ += util::format("%llx\r\n", static_cast<unsigned long long>(data.size()));
    out_ += data;
    out_ += "\r\n";
  } else {
    out_ += data;
  }
  // Small pieces gather in out_ until a flush is asked for or 32 KiB are pending, which saves a
  // system call per piece.
  if (flush || out_.size() >= 32 * 1024) return flushOut();
  return true;
}

bool Connection::endStream(const Headers& trailers) {
  if (framing_ == Framing::Chunked && !noBody_) {
    // The zero-size chunk ends a chunked body, followed by the trailers and a blank line. Other
    // framings only flush.
    out_ += "0\r\n";
    appendFields(out_, trailers);
    out_ += "\r\n";
  }
  return flushOut();
}

std::optional<TakenConnection> Connection::takeOver() {
  if (taken_) return std::nullopt;
  taken_ = true;
  answered_ = true;
  TakenConnection t;
  auto data = buffer_.data();
  // Bytes already read past the head go with the socket, so the new owner loses none of them.
  t.buffered.assign(static_cast<const char*>(data.data()), data.size());
  buffer_.consume(buffer_.size());
  t.socket = std::move(sock_);
  return t;
}

bool Connection::serveRequest() {
  if (auto refusal = checkRequest(req_, gates_)) {
    logging::logLine(refusal->logLine);
    if (refusal->closeConnection) closeAfter_ = true;
    respond(errorResponse(refusal->status, refusal->message));
    return !closeAfter_;
  }
  req_.bridgeOrigin = bridgeOriginOf(req_, gates_);
  try {
    router_.serve(*this);
  } catch (const std::exception& e) {
    logging::logLine(util::format("http: panic serving %s: %s\n%s", req_.remoteAddr.c_str(), e.what(),
                                  platform::stackTrace().c_str()));
    return false;  // closes the connection: only this request ends
  } catch (...) {
    logging::logLine(util::format("http: panic serving %s: %s\n%s", req_.remoteAddr.c_str(), "unknown fault",
                                  platform::stackTrace().c_str()));
    return false;
  }
  if (taken_ || aborted_) return false;
  if (!answered_) respond(Response{});
  return !closeAfter_;
}

void Connection::run() {
  sock_.setNoDelay();
  for (;;) {
    // parseHead comes first, so a pipelined head already in buffer_ is used before any read waits.
    State state = parseHead();
    while (state == State::WaitingHead) state = readHead(Read::Wait);
    if (state == State::Done || !serveRequest()) return;
  }
}

Connection::State Connection::takeInput() { return readHead(Read::NoWait); }

Connection::State Connection::serve(std::chrono::milliseconds linger) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (!serveRequest()) return State::Done;
    State state = parseHead();
    const auto until = Clock::now() + linger;
    while (state == State::WaitingHead) {
      // Rounding up keeps a remaining fraction of a millisecond from becoming 0 and skipping the
      // last wait. A timeout returns WaitingHead so the poller parks the connection.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || !sock_.waitReadable(static_cast<int>(left))) return State::WaitingHead;
      state = readHead(Read::NoWait);
    }
    if (state == State::Done) return State::Done;
  }
}

}  // namespace net
