// The cloud server as the product's process tests need it: listens on 127.0.0.1:18600 (the test
// build's cloud base URL, free inside each test's own network namespace), records every request
// and answers per path from the test's script. Built on the product's own HTTP server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http_server.h"
#include "net/router.h"
#include "platform/socket.h"

namespace testing_support {

struct CloudRequest {
  std::string method;
  std::string path;
  net::Headers headers;
  std::string body;
};

class StubCloud {
 public:
  static constexpr std::uint16_t kPort = 18600;

  StubCloud() {
    std::string error;
    auto l = platform::listenTcp("127.0.0.1", kPort, true, &error);
    if (!l) throw std::runtime_error(error);
    listener_ = std::move(*l);
    net::GateConfig gates;
    gates.port = kPort;
    router_.handle("/", [this](net::Exchange& ex) { serve(ex); });
    server_ = std::make_unique<net::HttpServer>(router_, gates);
    thread_ = std::thread([this] { (void)server_->serve(listener_); });
  }

  ~StubCloud() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_->stop(listener_);
    thread_.join();
  }

  StubCloud(const StubCloud&) = delete;
  StubCloud& operator=(const StubCloud&) = delete;

  // The answer for every later request to `path` (200 with an empty body when none is set).
  void answer(const std::string& path, int status, std::string contentType, std::string body) {
    std::lock_guard lock(mu_);
    answers_[path] = Answer{status, std::move(contentType), std::move(body), false};
  }
  // Requests to `path` get no answer until the stub goes away.
  void hold(const std::string& path) {
    std::lock_guard lock(mu_);
    answers_[path] = Answer{0, "", "", true};
  }

  [[nodiscard]] std::vector<CloudRequest> requests(const std::string& path) const {
    std::lock_guard lock(mu_);
    std::vector<CloudRequest> out;
    for (const auto& r : requests_) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  bool waitFor(const std::string& path, std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] {
      std::size_t seen = 0;
      for (const auto& r : requests_) seen += r.path == path ? 1 : 0;
      return seen >= n;
    });
  }

 private:
  struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    bool hold = false;
  };

  void serve(net::Exchange& ex) {
    CloudRequest rec{ex.request().method, ex.request().path, ex.request().headers, ex.readBody().value_or("")};
    Answer answer;
    {
      std::unique_lock lock(mu_);
      requests_.push_back(rec);
      changed_.notify_all();
      if (auto it = answers_.find(rec.path); it != answers_.end()) answer = it->second;
      if (answer.hold) {
        changed_.wait(lock, [&] { return stopping_; });
        return;
      }
    }
    net::Response resp;
    resp.status = answer.status;
    if (!answer.contentType.empty()) resp.headers.set("Content-Type", answer.contentType);
    resp.body = std::move(answer.body);
    ex.respond(std::move(resp));
  }

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::map<std::string, Answer> answers_;
  std::vector<CloudRequest> requests_;
  bool stopping_ = false;
  net::Router router_;
  platform::Listener listener_;
  std::unique_ptr<net::HttpServer> server_;
  std::thread thread_;
};

}  // namespace testing_support
