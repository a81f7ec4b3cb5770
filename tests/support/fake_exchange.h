// An Exchange without a socket: a request in, the answer recorded, for handler unit tests.
#pragma once

#include <optional>
#include <string>

#include "net/exchange.h"

namespace testing_support {

class FakeExchange final : public net::Exchange {
 public:
  explicit FakeExchange(net::Request req, std::optional<std::string> body = std::string())
      : req_(std::move(req)), body_(std::move(body)) {}

  const net::Request& request() const override { return req_; }
  std::optional<std::string> readBody() override {
    ++bodyReads;
    return body_;
  }
  void respond(net::Response r) override {
    answer = std::move(r);
    answered_ = true;
  }
  bool beginStream(int status, const net::Headers& headers, long long) override {
    answer = net::Response{status, headers, {}};
    answered_ = true;
    return true;
  }
  bool writeBody(std::string_view data, bool) override {
    answer.body += data;
    return true;
  }
  bool endStream(const net::Headers&) override { return true; }
  bool clientGone() override { return false; }
  std::optional<net::TakenConnection> takeOver() override { return std::nullopt; }
  void abort() override { aborted = true; }
  bool answered() const override { return answered_; }

  net::Response answer;
  int bodyReads = 0;
  bool aborted = false;

 private:
  net::Request req_;
  std::optional<std::string> body_;
  bool answered_ = false;
};

// The page's own origin, as the server's gates pass a request of the page on to the handlers.
inline constexpr const char* kPageOrigin = "http://127.0.0.1:18583";

// A request of the page itself, as the handlers receive it after the gates.
inline net::Request makeRequest(std::string method, std::string path) {
  net::Request r;
  r.bridgeOrigin = kPageOrigin;
  r.method = std::move(method);
  r.path = path;
  r.rawPath = path;
  r.target = std::move(path);
  return r;
}

}  // namespace testing_support
