// Windows side of platform/poller.h: WSAPoll over the watched sockets. wake() writes a byte to a
// loopback connection of the poller's own that is always in the set (Winsock has no eventfd).
#include <winsock2.h>

#include <unordered_map>

#include "platform/poller.h"
#include "platform/socket.h"

namespace platform {

namespace {
SOCKET raw(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }
}  // namespace

struct Poller::State {
  Socket wakeRead;
  Socket wakeWrite;
  std::vector<WSAPOLLFD> set;           // set[0] is wakeRead
  std::unordered_map<int, std::size_t> at;  // descriptor -> index in `set`
};

Poller::Poller() : state_(std::make_unique<State>()) {
  std::string error;
  auto listener = listenTcp("127.0.0.1", 0, true, &error);
  if (!listener) return;
  Socket writer = connectTcp("127.0.0.1", listener->port());
  if (!writer.valid()) return;
  Socket reader = listener->accept(&error);
  if (!reader.valid()) return;
  u_long nonBlocking = 1;
  ::ioctlsocket(raw(reader.fd()), FIONBIO, &nonBlocking);
  ::ioctlsocket(raw(writer.fd()), FIONBIO, &nonBlocking);
  writer.setNoDelay();
  state_->set.push_back(WSAPOLLFD{raw(reader.fd()), POLLRDNORM, 0});
  state_->wakeRead = std::move(reader);
  state_->wakeWrite = std::move(writer);
}

Poller::~Poller() = default;

bool Poller::valid() const { return state_->wakeRead.valid() && state_->wakeWrite.valid(); }

bool Poller::add(int fd) {
  if (state_->at.count(fd)) return false;
  state_->at[fd] = state_->set.size();
  state_->set.push_back(WSAPOLLFD{raw(fd), POLLRDNORM, 0});
  return true;
}

void Poller::remove(int fd) {
  auto it = state_->at.find(fd);
  if (it == state_->at.end()) return;
  const std::size_t i = it->second;
  state_->at.erase(it);
  if (i + 1 != state_->set.size()) {
    state_->set[i] = state_->set.back();
    state_->at[static_cast<int>(static_cast<unsigned>(state_->set[i].fd))] = i;
  }
  state_->set.pop_back();
}

bool Poller::wait(int timeoutMs, std::vector<int>& ready) {
  ready.clear();
  for (auto& p : state_->set) p.revents = 0;
  const int n = ::WSAPoll(state_->set.data(), static_cast<ULONG>(state_->set.size()), timeoutMs < 0 ? -1 : timeoutMs);
  if (n == SOCKET_ERROR) return false;
  if (n == 0) return true;
  if (state_->set[0].revents != 0) {
    char drain[256];
    while (::recv(state_->set[0].fd, drain, sizeof drain, 0) > 0) {
    }
  }
  for (std::size_t i = 1; i < state_->set.size(); ++i) {
    if (state_->set[i].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) {
      ready.push_back(static_cast<int>(static_cast<unsigned>(state_->set[i].fd)));
    }
  }
  return true;
}

void Poller::wake() {
  const char one = 1;
  // Non-blocking: when the pipe is full a wake-up is already pending.
  (void)::send(raw(state_->wakeWrite.fd()), &one, 1, 0);
}

}  // namespace platform
