// Linux side of platform/poller.h: epoll, level-triggered, with an eventfd for wake().
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/poller.h"

namespace platform {

// Both descriptors are -1 when absent.
struct Poller::State {
  int epoll = -1;
  int wakeFd = -1;
};

// If any step fails, both descriptors are closed and reset to -1, so valid() reports false.
Poller::Poller() : state_(std::make_unique<State>()) {
  state_->epoll = ::epoll_create1(EPOLL_CLOEXEC);
  state_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->epoll >= 0 && state_->wakeFd >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = state_->wakeFd;
    if (::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, state_->wakeFd, &ev) == 0) return;
  }
  if (state_->epoll >= 0) ::close(state_->epoll);
  if (state_->wakeFd >= 0) ::close(state_->wakeFd);
  state_->epoll = state_->wakeFd = -1;
}

Poller::~Poller() {
  if (state_->epoll >= 0) ::close(state_->epoll);
  if (state_->wakeFd >= 0) ::close(state_->wakeFd);
}

bool Poller::valid() const { return state_->epoll >= 0; }

bool Poller::add(int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.fd = fd;
  return ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void Poller::remove(int fd) { (void)::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, fd, nullptr); }

bool Poller::wait(int timeoutMs, std::vector<int>& ready) {
  ready.clear();
  epoll_event events[256];
  // At most 256 events come back per call. Epoll is level-triggered, so sockets left over are
  // reported again by the next wait.
  int n = ::epoll_wait(state_->epoll, events, 256, timeoutMs < 0 ? -1 : timeoutMs);
  // An interrupted wait counts as success with `ready` empty.
  if (n < 0) return errno == EINTR;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.fd == state_->wakeFd) {
      std::uint64_t count;
      // The non-blocking eventfd is read until empty, otherwise a level-triggered wake would fire
      // on every later wait.
      while (::read(state_->wakeFd, &count, sizeof count) > 0) {
      }
      continue;
    }
    ready.push_back(events[i].data.fd);
  }
  return true;
}

void Poller::wake() {
  const std::uint64_t one = 1;
  // A full counter already means "wake up"; nothing else can fail here.
  (void)!::write(state_->wakeFd, &one, sizeof one);
}

}  // namespace platform
