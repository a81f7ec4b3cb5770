// A marketplace for the live adapters' tests: records every request and serves canned answers in
// order, with a clock that only moves when the adapter sleeps.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mall/live/live_settings.h"
#include "net/client/http_client.h"

namespace live_test {

// The tests' wall clock: 2026-05-13 01:02:03 UTC, 10:02:03 KST.
inline mall::TimePoint wallNow() {
  using namespace std::chrono;
  return sys_days{year{2026} / 5 / 13} + hours{1} + minutes{2} + seconds{3};
}

struct Canned {
  int status = 200;
  std::string body;
  bool noAnswer = false;                  // the connection failed
  std::function<void()> beforeAnswer;     // runs while the request is "in flight" (cancels a context, say)
  net::Headers headers;
};

class FakeMarket final : public net::HttpClient {
 public:
  net::HttpResult send(const net::HttpRequest& request, const util::Context&) override {
    Canned answer;
    {
      std::lock_guard lock(mu_);
      requests.push_back(request);
      if (answers.empty()) {
        answer.status = 599;
        answer.body = "no canned answer";
      } else {
        answer = std::move(answers.front());
        answers.pop_front();
      }
    }
    if (answer.beforeAnswer) answer.beforeAnswer();
    net::HttpResult result;
    if (answer.noAnswer) {
      result.error = "connection refused";
      return result;
    }
    result.ok = true;
    result.status = answer.status;
    result.body = answer.body;
    result.headers = answer.headers;
    return result;
  }

  void serve(int status, std::string body) { answers.push_back(Canned{status, std::move(body), false, {}, {}}); }
  void serve(Canned c) { answers.push_back(std::move(c)); }

  std::mutex mu_;
  std::deque<Canned> answers;
  std::vector<net::HttpRequest> requests;
};

// The clocks and sleep of LiveSettings, simulated: sleeping moves the steady clock (and the wall
// clock with it) and is recorded.
struct FakeTime {
  mall::live::SteadyClock::time_point steady = mall::live::SteadyClock::now();
  mall::TimePoint wall;
  std::vector<mall::live::SteadyClock::duration> sleeps;
  std::mutex mu;

  explicit FakeTime(mall::TimePoint wallStart) : wall(wallStart) {}

  void install(mall::live::LiveSettings& s) {
    s.now = [this] {
      std::lock_guard lock(mu);
      return wall;
    };
    s.steadyNow = [this] {
      std::lock_guard lock(mu);
      return steady;
    };
    s.sleep = [this](const util::Context& ctx, mall::live::SteadyClock::duration d) {
      std::lock_guard lock(mu);
      sleeps.push_back(d);
      steady += d;
      wall += std::chrono::duration_cast<mall::TimePoint::duration>(d);
      return !ctx.done();
    };
  }
};

inline std::shared_ptr<FakeMarket> makeSettings(mall::live::LiveSettings& s, FakeTime& time) {
  auto market = std::make_shared<FakeMarket>();
  s.coupangBaseUrl = "http://coupang.test";
  s.naverBaseUrl = "http://naver.test";
  s.elevenStreetBaseUrl = "http://11st.test";
  s.http = market;
  time.install(s);
  return market;
}

// The wall clock the write and confirm tests start at: 2026-05-13 01:02:03 UTC.
inline mall::TimePoint writesWallStart() {
  using namespace std::chrono_literals;
  return std::chrono::sys_days{std::chrono::year{2026} / 5 / 13} + 1h + 2min + 3s;
}

// An account with keys in every member the three adapters read.
inline mall::Mall keyedAccount() {
  mall::Mall m;
  m.mName = "실연동";
  m.mid = "A00012345";
  m.mapiKey = "access-or-client-or-api-key";
  m.mpwd = "$2a$04$abcdefghijklmnopqrstuu";
  return m;
}

// One adapter over a fresh fake market and fake time.
template <typename Adapter>
struct AdapterFixture {
  mall::live::LiveSettings settings;
  FakeTime time{writesWallStart()};
  std::shared_ptr<FakeMarket> market = makeSettings(settings, time);
  std::shared_ptr<Adapter> adapter = std::make_shared<Adapter>(settings);
};

// The query string of a recorded URL ("" when none).
inline std::string queryOf(const std::string& url) {
  const auto q = url.find('?');
  return q == std::string::npos ? "" : url.substr(q + 1);
}
inline std::string pathOf(const std::string& url) {
  const auto scheme = url.find("://");
  const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const auto q = url.find('?');
  return url.substr(slash, q == std::string::npos ? std::string::npos : q - slash);
}

}  // namespace live_test
