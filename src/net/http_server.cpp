#include "net/http_server.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_map>

#include "net/server_connection.h"

namespace net {

HttpServer::HttpServer(const Router& router, GateConfig gates, ConnectionLimits limits)
    : router_(router),
      gates_(std::move(gates)),
      limits_(limits),
      poller_(std::make_unique<platform::Poller>()),
      pollerThread_([this] { pollLoop(); }) {}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    poller_->wake();
  }
  if (pollerThread_.joinable()) pollerThread_.join();
}

std::string HttpServer::serve(platform::Listener& listener) {
  if (!poller_->valid()) return "poll: the system gave no poller";
  using std::chrono::milliseconds;
  milliseconds pause{5};
  for (;;) {
    std::string error;
    bool shortage = false;
    platform::Socket s = listener.accept(&error, &shortage);
    if (!s.valid()) {
      {
        std::lock_guard lock(mu_);
        if (stopping_) return error;
      }
      if (!shortage) return error;
      // Out of descriptors or memory for the moment: wait for some to be given back, a little
      // longer each time, rather than stop serving for good.
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, milliseconds(1000));
      continue;
    }
    pause = milliseconds(5);
    s.setNoDelay();
    std::lock_guard lock(mu_);
    if (stopping_) return "server stopped";
    accepted_.push_back(std::move(s));
    poller_->wake();
  }
}

void HttpServer::pollLoop() {
  using Clock = ParkedConnections::Clock;
  ParkedConnections parked(limits_);
  std::unordered_map<int, std::unique_ptr<Connection>> conns;  // the parked ones, by descriptor
  std::vector<int> ready;
  std::vector<platform::Socket> fresh;
  std::vector<std::unique_ptr<Connection>> back;
  auto close = [&](int fd) {
    poller_->remove(fd);
    conns.erase(fd);  // closes the socket
  };
  auto park = [&](std::unique_ptr<Connection> conn, Clock::time_point now) {
    const int fd = conn->fd();
    conn->trimForParking();
    if (!poller_->add(fd)) return;  // the connection closes
    parked.park(fd, conn->headStarted(), now);
    conns[fd] = std::move(conn);
  };

  while (poller_->valid()) {
    if (!poller_->wait(parked.msUntilNextTimeOut(Clock::now()), ready)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // not expected; do not spin
      continue;
    }
    const auto now = Clock::now();
    std::size_t serving = 0;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      fresh.swap(accepted_);
      back.swap(returned_);
      serving = serving_.size();
    }
    for (auto& conn : back) park(std::move(conn), now);
    back.clear();
    // New connections within the limit: the oldest parked ones make room, idle ones first; a new
    // connection is refused only when every other one is being served.
    for (auto& s : fresh) {
      for (int fd : parked.makeRoom(serving)) close(fd);
      if (!parked.roomForOneMore(serving)) continue;  // closes it
      park(std::make_unique<Connection>(std::move(s), router_, gates_), now);
    }
    fresh.clear();
    for (int fd : ready) {
      auto it = conns.find(fd);
      if (it == conns.end()) continue;
      switch (it->second->takeInput()) {
        case Connection::State::WaitingHead:
          if (it->second->headStarted()) parked.headStarted(fd, now);
          break;
        case Connection::State::Done:
          parked.remove(fd);
          close(fd);
          break;
        case Connection::State::HeadReady: {
          parked.remove(fd);
          poller_->remove(fd);
          auto conn = std::move(it->second);
          conns.erase(it);
          dispatch(std::move(conn));
          break;
        }
      }
    }
    for (int fd : parked.expire(Clock::now())) close(fd);
  }
  for (const auto& entry : conns) poller_->remove(entry.first);
  conns.clear();
  std::lock_guard lock(mu_);
  accepted_.clear();
  returned_.clear();
}

void HttpServer::dispatch(std::unique_ptr<Connection> conn) {
  const int fd = conn->fd();
  {
    // Counted before the thread starts, so that stop() cuts it and waits for it.
    std::lock_guard lock(mu_);
    if (stopping_) return;
    serving_.insert(fd);
  }
  try {
    std::thread([this, fd, c = std::move(conn)]() mutable { serveOnThread(std::move(c), fd); }).detach();
  } catch (const std::exception&) {
    // No thread could be started (the system is out of threads or memory): this connection is
    // closed with the failed start and the server goes on with the others.
    std::lock_guard lock(mu_);
    if (auto it = serving_.find(fd); it != serving_.end()) serving_.erase(it);
    idle_.notify_all();
  }
}

void HttpServer::serveOnThread(std::unique_ptr<Connection> conn, int fd) {
  const Connection::State state = conn->serve(limits_.linger);
  if (state != Connection::State::WaitingHead) conn.reset();  // closed before it stops counting
  std::lock_guard lock(mu_);
  if (auto it = serving_.find(fd); it != serving_.end()) serving_.erase(it);
  if (conn && !stopping_) {
    returned_.push_back(std::move(conn));
    poller_->wake();
  }
  idle_.notify_all();
  // Nothing of the server is touched past this point: stop() may return as soon as the lock is free.
}

void HttpServer::stop(platform::Listener& listener) {
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
    listener.shutdown();
    for (int fd : serving_) platform::shutdownSocket(fd);
    poller_->wake();
    idle_.wait(lock, [this] { return serving_.empty(); });
  }
  if (pollerThread_.joinable()) pollerThread_.join();
}

}  // namespace net
