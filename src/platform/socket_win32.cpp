// Windows side of platform/socket.h over Winsock 2. A SOCKET is kept in the int the interface holds:
// Winsock socket handles are small kernel handle values, well inside that range.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/socket.h"
#include "platform/win32_text.h"
#include "util/strings.h"

namespace platform {

namespace {

SOCKET raw(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

// Winsock must be started once per process before the first socket call.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    (void)::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

std::string wsaText(int code) { return win32::errorText(static_cast<DWORD>(code)); }

int newSocket() {
  startWinsock();
  // Not inheritable: child processes (Edge, the CLI) must not hold the local port open.
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

}  // namespace

void Socket::close() {
  if (fd_ >= 0) ::closesocket(raw(fd_));
  fd_ = -1;
}

std::ptrdiff_t Socket::readSome(void* data, std::size_t size) {
  const int n = ::recv(raw(fd_), static_cast<char*>(data), static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

std::ptrdiff_t Socket::readNow(void* data, std::size_t size) {
  // Winsock has no per-call "don't wait" flag: ask first, then read what is there (or the end).
  WSAPOLLFD p{raw(fd_), POLLRDNORM, 0};
  const int rc = ::WSAPoll(&p, 1, 0);
  if (rc == 0) return kNothingYet;
  if (rc < 0) return -1;
  return readSome(data, size);
}

bool Socket::writeAll(std::string_view data) {
  while (!data.empty()) {
    const int n = ::send(raw(fd_), data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Socket::waitReadable(int timeoutMs) {
  WSAPOLLFD p{raw(fd_), POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs) > 0;
}

bool Socket::peerClosed() {
  WSAPOLLFD p{raw(fd_), POLLRDNORM, 0};
  const int rc = ::WSAPoll(&p, 1, 0);
  if (rc <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  // Readable: either data waits (the peer is still there) or the stream has ended. The peek cannot
  // block, the poll having just said there is something to read.
  char c;
  return ::recv(raw(fd_), &c, 1, MSG_PEEK) == 0;
}

void Socket::shutdownWrite() { ::shutdown(raw(fd_), SD_SEND); }

void Socket::setNoDelay() {
  BOOL one = TRUE;
  ::setsockopt(raw(fd_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

std::string Socket::peerAddress() const {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getpeername(raw(fd_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
  return util::format("%s:%u", ip, ntohs(addr.sin_port));
}

std::uint16_t Listener::port() const {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(raw(sock_.fd()), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

Socket Listener::accept(std::string* error, bool* shortage) {
  for (;;) {
    SOCKET s = ::accept(raw(sock_.fd()), nullptr, nullptr);
    if (s != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
      return Socket(static_cast<int>(s));
    }
    const int err = ::WSAGetLastError();
    if (err == WSAECONNRESET) continue;  // the client gave up before we took it
    if (shortage) *shortage = err == WSAEMFILE || err == WSAENOBUFS;
    if (error) *error = "accept tcp: " + wsaText(err);
    return Socket();
  }
}

// Winsock's shutdown() does not wake a thread blocked in accept(); closing the socket does.
void Listener::shutdown() { Socket closing(std::move(sock_)); }

void shutdownSocket(int fd) {
  ::shutdown(raw(fd), SD_BOTH);
  // A read blocked on the socket in another thread is woken by cancelling its pending I/O.
  ::CancelIoEx(reinterpret_cast<HANDLE>(raw(fd)), nullptr);
}

std::optional<Listener> listenTcp(std::string_view ip, std::uint16_t port, bool reuseAddress, std::string* error) {
  std::string where = util::format("listen tcp %.*s:%u", static_cast<int>(ip.size()), ip.data(), port);
  const int fd = newSocket();
  if (fd < 0) {
    if (error) *error = where + ": socket: " + wsaText(::WSAGetLastError());
    return std::nullopt;
  }
  Socket sock(fd);
  if (reuseAddress) {
    // Asked for SO_REUSEADDR, we set SO_EXCLUSIVEADDRUSE instead. On Windows SO_REUSEADDR lets a
    // socket bind a port that another socket already listens on, so a second instance would "win"
    // the bind and the single-instance rule would never see the port as taken. Exclusive use makes
    // that bind fail, which is what the POSIX SO_REUSEADDR gives there. (A quick restart is not held
    // up by the old instance's closed connections either way: Windows does not keep TIME_WAIT
    // sockets from binding a listener.) Failure to set the option is ignored; the bind goes on.
    BOOL one = TRUE;
    (void)::setsockopt(raw(fd), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(ip).c_str(), &addr.sin_addr) != 1) {
    if (error) *error = where + ": invalid address";
    return std::nullopt;
  }
  if (::bind(raw(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) *error = where + ": bind: " + wsaText(::WSAGetLastError());
    return std::nullopt;
  }
  if (::listen(raw(fd), SOMAXCONN) != 0) {
    if (error) *error = where + ": listen: " + wsaText(::WSAGetLastError());
    return std::nullopt;
  }
  return Listener(std::move(sock));
}

Socket connectTcp(std::string_view ip, std::uint16_t port) {
  const int fd = newSocket();
  if (fd < 0) return Socket();
  Socket sock(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, std::string(ip).c_str(), &addr.sin_addr);
  if (::connect(raw(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Socket();
  return sock;
}

}  // namespace platform
