// An HttpClient that records each request and answers from a script, for the update checker's and
// the crash report's unit tests.
#pragma once

#include <mutex>
#include <vector>

#include "net/client/http_client.h"

namespace testing_support {

class RecordingHttpClient final : public net::HttpClient {
 public:
  // A default-constructed result is returned until a test supplies another.
  explicit RecordingHttpClient(net::HttpResult answer = {}) : answer_(std::move(answer)) {}

  // Each call records the request and its context deadline under the lock and returns the current
  // answer, the same one every time until answerWith replaces it.
  net::HttpResult send(const net::HttpRequest& request, const util::Context& ctx) override {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    contextDeadlines_.push_back(ctx.deadline());
    return answer_;
  }

  void answerWith(net::HttpResult answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
  }

  // Copies are returned, so a test can read them while another thread is still sending.
  [[nodiscard]] std::vector<net::HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  [[nodiscard]] std::vector<util::Context::Clock::time_point> contextDeadlines() const {
    std::lock_guard lock(mu_);
    return contextDeadlines_;
  }

  // ok is set even for error statuses, since the exchange itself succeeded; status and body are
  // what the code under test must judge.
  static net::HttpResult answer(int status, std::string body) {
    net::HttpResult r;
    r.ok = true;
    r.status = status;
    r.body = std::move(body);
    return r;
  }

  // Only the error text is set; every other member keeps its default.
  static net::HttpResult failure(std::string error) {
    net::HttpResult r;
    r.error = std::move(error);
    return r;
  }

 private:
  mutable std::mutex mu_;
  net::HttpResult answer_;
  std::vector<net::HttpRequest> requests_;
  std::vector<util::Context::Clock::time_point> contextDeadlines_;
};

}  // namespace testing_support
