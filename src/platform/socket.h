// TCP sockets for the local server: a move-only connection and a listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      close();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int fd() const { return fd_; }
  void close();

  // Bytes read (0 at end of stream) or -1 on error.
  std::ptrdiff_t readSome(void* data, std::size_t size);
  // Like readSome() without waiting: kNothingYet when no byte has arrived.
  static constexpr std::ptrdiff_t kNothingYet = -2;
  std::ptrdiff_t readNow(void* data, std::size_t size);
  // Writes everything; false when the peer is gone.
  bool writeAll(std::string_view data);
  // Waits until readable; false on time-out. A negative time-out waits without limit.
  bool waitReadable(int timeoutMs);
  // True when the peer has closed or reset the connection (checked without blocking or consuming data).
  [[nodiscard]] bool peerClosed();
  void shutdownWrite();
  void setNoDelay();

  // "ip:port" of the other side.
  [[nodiscard]] std::string peerAddress() const;

 private:
  int fd_ = -1;
};

class Listener {
 public:
  Listener() = default;
  explicit Listener(Socket s) : sock_(std::move(s)) {}
  [[nodiscard]] bool valid() const { return sock_.valid(); }
  [[nodiscard]] std::uint16_t port() const;
  // Blocks for the next connection; an invalid socket and the error text on failure. `shortage`
  // (when given) tells a failure for want of descriptors, buffers or memory, which may pass: worth
  // trying again after a pause, unlike a broken listener.
  Socket accept(std::string* error, bool* shortage = nullptr);
  // Wakes a blocked accept() with an error and refuses further connections.
  void shutdown();

 private:
  Socket sock_;
};

// Creates a listening TCP socket on ip:port, setting SO_REUSEADDR to 1 before the bind when asked.
// On failure the text reads like "listen tcp 127.0.0.1:18583: bind: address already in use".
std::optional<Listener> listenTcp(std::string_view ip, std::uint16_t port, bool reuseAddress, std::string* error);

// Cuts both directions of a connection owned elsewhere, waking its blocked reads.
void shutdownSocket(int fd);

// A blocking client connection (tests and tools); invalid socket on failure.
Socket connectTcp(std::string_view ip, std::uint16_t port);

}  // namespace platform
