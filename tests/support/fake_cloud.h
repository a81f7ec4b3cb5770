// An in-process stand-in for the cloud server's account list and order intake, on a real loopback
// socket: answers GET /api/v1/malls and POST /api/v1/orders from per-route scripts (status, body,
// content type, delay, held until released, dropped connection) and records every request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_message.h"
#include "platform/socket.h"
#include "support/connection_host.h"

namespace testing_support {

struct CloudRequest {
  std::string method;
  std::string target;
  std::vector<std::string> headerLines;  // as received
  net::Headers headers;
  std::string body;
};

struct CloudAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::chrono::milliseconds delay{0};  // before answering; ends early if the client gives up
  bool hold = false;                   // answer only after release() (or give up with the client)
  bool drop = false;                   // close the connection instead of answering
  long long cutAfter = -1;             // >= 0: the whole length declared, this many body bytes sent, then closed

  static CloudAnswer json(int status, std::string body);
  static CloudAnswer text(int status, std::string body);
  static CloudAnswer dropped();
  [[nodiscard]] CloudAnswer after(std::chrono::milliseconds d) const;
  [[nodiscard]] CloudAnswer held() const;
  // Stops in the middle of the body: the connection closes after `bytes` of it.
  [[nodiscard]] CloudAnswer cut(long long bytes) const;
};

class FakeCloud {
 public:
  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  [[nodiscard]] std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(host_.port()); }

  // Answers given in turn; the last one repeats. Defaults: {"malls":[]} and 200 {"success":true}.
  void scriptMalls(std::vector<CloudAnswer> answers);
  void scriptOrders(std::vector<CloudAnswer> answers);
  // Lets every held answer go.
  void release();

  // Requests received for `path` ("" = all), in arrival order.
  [[nodiscard]] std::vector<CloudRequest> received(const std::string& path = "") const;
  bool waitForRequests(const std::string& path, std::size_t n,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Held or delayed answers whose client closed the connection before the answer went out.
  [[nodiscard]] int abandoned() const;
  bool waitForAbandoned(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  void serve(platform::Socket& sock);
  CloudAnswer nextAnswer(const std::string& path);
  // Waits out a delay or a hold; false when the client went away (or the server stops) first.
  // `releaseMark` is the release count when the request arrived: a release after that lets it go.
  bool waitBeforeAnswer(platform::Socket& sock, const CloudAnswer& answer, int releaseMark);

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::deque<CloudAnswer> malls_;
  std::deque<CloudAnswer> orders_;
  std::vector<CloudRequest> requests_;
  int releases_ = 0;
  int abandoned_ = 0;
  bool stopping_ = false;
  ConnectionHost host_;  // last: it stops first, while the state its threads use still stands
};

// One account record as the cloud lists it, with made-up secrets that must never show up anywhere.
struct CloudAccount {
  std::string name;      // m_name
  std::string platform;  // scm_name
  std::string type;      // m_type
};
[[nodiscard]] std::string mallListJson(const std::vector<CloudAccount>& accounts);
// n accounts on the given platform, named "계정 1" .. "계정 n".
[[nodiscard]] std::vector<CloudAccount> accounts(int n, const std::string& platform);
// The secret texts mallListJson writes for account i (1-based): seller id, password, API key.
[[nodiscard]] std::vector<std::string> secretsOf(int i);

}  // namespace testing_support
