/*
 * POSIX sockets for the Socket and Listener classes, IPv4 only. Reads and polls restart after
 * EINTR, and writes use MSG_NOSIGNAL, so a vanished peer yields false instead of SIGPIPE. Every
 * descriptor is made close-on-exec, so spawned children never inherit connections. listenTcp goes
 * through socket, option, address parse, bind and listen in that order. Each failure text starts
 * with "listen tcp ip:port" and names the failing step.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/socket.h"
#include "util/strings.h"

namespace platform {

// "Address already in use" becomes "address already in use", matching the lower-case error texts
// built here.
static std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::ptrdiff_t Socket::readSome(void* data, std::size_t size) {
  for (;;) {
    // Returns recv's result unchanged apart from EINTR: 0 at end of stream, -1 on any other error.
    ssize_t n = ::recv(fd_, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t Socket::readNow(void* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // MSG_DONTWAIT makes only this call non-blocking; the descriptor's flags stay as they are. -2
    // keeps "nothing yet" apart from -1 (error) and 0 (end).
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
    return n;
  }
}

bool Socket::writeAll(std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data; the sent prefix is dropped and the rest is sent again.
    // A return of 0 counts as failure, so the loop cannot spin.
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Socket::waitReadable(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    // The same time-out is used again after EINTR. A poll error also returns false, like a
    // time-out.
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

bool Socket::peerClosed() {
  // POLLRDHUP reports the peer's write shutdown. Otherwise one byte is peeked: 0 means an orderly
  // close, while data or EAGAIN mean the connection is open, and nothing is consumed.
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  int rc = ::poll(&p, 1, 0);
  if (rc <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
  char c;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0;
}

void Socket::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

void Socket::setNoDelay() {
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string Socket::peerAddress() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
  return util::format("%s:%u", ip, ntohs(addr.sin_port));
}

std::uint16_t Listener::port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // Returns 0 on failure; after binding port 0 this gives the port the kernel chose.
  if (::getsockname(sock_.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

Socket Listener::accept(std::string* error, bool* shortage) {
  for (;;) {
    int fd = ::accept4(sock_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Socket(fd);
    // ECONNABORTED means a pending connection was reset before it was taken, so the next one is
    // awaited.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Written only on failure; a successful accept leaves *shortage unchanged.
    if (shortage) *shortage = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
    if (error) *error = "accept tcp: " + errnoText(errno);
    return Socket();
  }
}

void Listener::shutdown() { ::shutdown(sock_.fd(), SHUT_RDWR); }

void shutdownSocket(int fd) { ::shutdown(fd, SHUT_RDWR); }

std::optional<Listener> listenTcp(std::string_view ip, std::uint16_t port, bool reuseAddress, std::string* error) {
  std::string where = util::format("listen tcp %.*s:%u", static_cast<int>(ip.size()), ip.data(), port);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = where + ": socket: " + errnoText(errno);
    return std::nullopt;
  }
  // From here the wrapper owns fd, so each early return below closes it.
  Socket sock(fd);
  if (reuseAddress) {
    // Failure to set the option is ignored; the bind goes on.
    int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(ip).c_str(), &addr.sin_addr) != 1) {
    if (error) *error = where + ": invalid address";
    return std::nullopt;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) *error = where + ": bind: " + errnoText(errno);
    return std::nullopt;
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    if (error) *error = where + ": listen: " + errnoText(errno);
    return std::nullopt;
  }
  return Listener(std::move(sock));
}

Socket connectTcp(std::string_view ip, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Socket();
  Socket sock(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, std::string(ip).c_str(), &addr.sin_addr);
  // On failure the wrapper closes the descriptor as it goes out of scope.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Socket();
  return sock;
}

}  // namespace platform
