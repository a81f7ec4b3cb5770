// One request/answer exchange on a connection, as a handler sees it. Handlers that answer with a
// complete Response need only request(), readBody() and respond(); the proxy also streams and tunnels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_message.h"
#include "platform/socket.h"

namespace net {

// The client connection taken over after "101 Switching Protocols".
struct TakenConnection {
  platform::Socket socket;
  std::string buffered;  // bytes already read past the request head; they belong to the tunnel
};

class Exchange {
 public:
  virtual ~Exchange() = default;

  [[nodiscard]] virtual const Request& request() const = 0;

  // The whole request body; read once, later calls return the same bytes. nullopt when it cannot be read.
  virtual std::optional<std::string> readBody() = 0;

  // Like readBody(), for handlers that keep bodies in memory: a body of more than `limit` bytes is
  // not read past the limit (the server closes the connection after the answer instead).
  struct BoundedBody {
    std::optional<std::string> bytes;  // nullopt when too large or unreadable
    bool tooLarge = false;
  };
  virtual BoundedBody readBodyUpTo(std::size_t limit) {
    BoundedBody out{readBody()};
    if (out.bytes && out.bytes->size() > limit) out = BoundedBody{std::nullopt, true};
    return out;
  }

  // The request body as it arrives, for handlers that pass it on without holding it: copies up to
  // `size` bytes into `data` and returns how many; 0 once the body has ended; -1 when it cannot be
  // read (the client went away, broken framing). A request is read either this way or by readBody().
  virtual std::ptrdiff_t readBodySome(char* data, std::size_t size) {
    if (!pulled_) {
      auto whole = readBody();
      pullFailed_ = !whole;
      pulled_ = whole ? std::move(*whole) : std::string();
    }
    if (pullFailed_) return -1;
    const std::size_t n = std::min(size, pulled_->size() - pulledAt_);
    pulled_->copy(data, n, pulledAt_);
    pulledAt_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

  // The body's declared length: 0 when the request has none, -1 when its length is not known before
  // it ends (chunked).
  [[nodiscard]] virtual long long bodyLength() const { return -1; }

  // Sends a complete answer. Content-Length and Date are added; a HEAD request gets no body.
  virtual void respond(Response response) = 0;

  // Streaming answer: the head now, then body pieces. With `length` >= 0 the answer carries that
  // Content-Length, otherwise it is chunked (or, for HTTP/1.0, delimited by closing).
  virtual bool beginStream(int status, const Headers& headers, long long length) = 0;
  virtual bool writeBody(std::string_view data, bool flush) = 0;
  // Ends a streamed answer; trailers only go out on a chunked answer.
  virtual bool endStream(const Headers& trailers) = 0;

  // Whether the client has closed the connection (the page gave up).
  [[nodiscard]] virtual bool clientGone() = 0;

  // Hands the connection over for a protocol switch; the server forgets it afterwards.
  virtual std::optional<TakenConnection> takeOver() = 0;

  // Gives up on a streamed answer half-way: the connection closes without finishing it, so the
  // client sees the failure instead of a short but seemingly complete answer.
  virtual void abort() = 0;

  [[nodiscard]] virtual bool answered() const = 0;

 private:
  // readBodySome() over readBody(), for exchanges without a streaming body of their own.
  std::optional<std::string> pulled_;
  std::size_t pulledAt_ = 0;
  bool pullFailed_ = false;
};

using Handler = std::function<void(Exchange&)>;

}  // namespace net
