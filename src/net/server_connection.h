// One client connection of the local server: reads request heads, runs the gates and the router
// for each request, and answers. It can be driven two ways: run() serves it to the end on the
// calling thread, blocking on reads; or the server's poller feeds it the bytes of a head as they
// arrive (takeInput) and hands it to a thread only once a whole head is there (serve).
#pragma once

#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "net/exchange.h"
#include "net/request_gates.h"
#include "net/router.h"
#include "platform/socket.h"

namespace net {

// Beast's synchronous read algorithms over our socket.
class SocketReadStream {
 public:
  explicit SocketReadStream(platform::Socket& s) : sock_(s) {}

  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec);

  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers) {
    boost::system::error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  platform::Socket& sock_;
};

class Connection final : public Exchange {
 public:
  Connection(platform::Socket socket, const Router& router, const GateConfig& gates);

  // Serves every request until the connection ends, waiting on its reads as long as they take.
  void run();

  // Where a connection stands after the poller fed it, or after a thread served it.
  enum class State {
    HeadReady,    // a whole request head has been read: serve it on a thread
    WaitingHead,  // waiting for (the rest of) a head: park it
    Done,         // closed by the client, broken, or answered with an error that ends it: close it
  };
  // Reads what has arrived without waiting and parses the head so far (the poller's step).
  State takeInput();
  // Serves the request whose head is ready, then the next ones as long as their heads come within
  // `linger` (a pipelined one is already there). Never returns HeadReady.
  State serve(std::chrono::milliseconds linger);

  // Whether some bytes of the next head are already here (the parser may have taken its first line).
  [[nodiscard]] bool headStarted() const {
    return buffer_.size() > 0 || (headInProgress_ && parser_ && parser_->got_some());
  }
  // Lets go of the memory a finished request left, before the connection is parked for long.
  void trimForParking();
  [[nodiscard]] int fd() const { return sock_.fd(); }

  // Exchange
  const Request& request() const override { return req_; }
  std::optional<std::string> readBody() override;
  BoundedBody readBodyUpTo(std::size_t limit) override;
  std::ptrdiff_t readBodySome(char* data, std::size_t size) override;
  long long bodyLength() const override;
  void respond(Response response) override;
  bool beginStream(int status, const Headers& headers, long long length) override;
  bool writeBody(std::string_view data, bool flush) override;
  bool endStream(const Headers& trailers) override;
  bool clientGone() override { return sock_.peerClosed(); }
  std::optional<TakenConnection> takeOver() override;
  bool answered() const override { return answered_; }
  void abort() override {
    answered_ = true;
    aborted_ = true;
  }

 private:
  enum class Read { Wait, NoWait };
  // Reads once into the buffer (waiting or not), then parses the head so far.
  State readHead(Read how);
  // Parses the head from the bytes buffered so far.
  State parseHead();
  // Takes the parsed head into req_; false when it was refused (and answered).
  bool acceptHead();
  // Answers a head that cannot be parsed; the connection ends after it.
  void refuseHead(const boost::system::error_code& ec);
  // Runs one request whose head is ready; false when the connection must end after it.
  bool serveRequest();
  void writeHead(int status, const Headers& headers, std::string_view framing);
  bool flushOut();
  void drainBody();

  platform::Socket sock_;
  SocketReadStream stream_;
  const Router& router_;
  const GateConfig& gates_;
  boost::beast::flat_buffer buffer_;
  // The body is parsed into the caller's buffer piece by piece, so a body is never held whole
  // unless a handler asks for it whole (readBody).
  std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser_;
  bool headInProgress_ = false;  // parser_ is reading a head (not the finished last request's)
  Request req_;
  std::optional<std::string> body_;
  bool bodyTried_ = false;
  bool bodyTooLarge_ = false;
  bool bodyFailed_ = false;
  bool continueSent_ = false;
  bool answered_ = false;
  bool closeAfter_ = false;
  bool taken_ = false;
  bool aborted_ = false;
  bool head_ = false;
  // Streaming state.
  enum class Framing { None, Length, Chunked, UntilClose } framing_ = Framing::None;
  bool noBody_ = false;
  std::string out_;
  std::string peer_;  // the client's address, read once per connection
};

template <class MutableBufferSequence>
std::size_t SocketReadStream::read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
  auto b = *boost::asio::buffer_sequence_begin(buffers);
  std::ptrdiff_t n = sock_.readSome(b.data(), b.size());
  if (n > 0) {
    ec = {};
    return static_cast<std::size_t>(n);
  }
  ec = n == 0 ? boost::system::error_code(boost::asio::error::eof)
              : boost::system::error_code(errno, boost::system::system_category());
  return 0;
}

}  // namespace net
