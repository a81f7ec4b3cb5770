// The cloud API proxy when the cloud misbehaves: slow, cut off in the middle of a body, closing at
// once, or left waiting by a page that gives up, also many at a time. Each ends cleanly for the page
// and leaves no connection behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "support/fake_cloud.h"
#include "support/local_server.h"
#include "support/raw_http.h"

namespace {

using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::LocalServer;
using testing_support::RawClient;
using namespace std::chrono_literals;

std::filesystem::path tempPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// Open descriptors of this process (server, cloud and clients together); -1 where /proc is missing.
long long openDescriptors() {
  std::error_code ec;
  long long n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return ec ? -1 : n;
}

// Connection threads and sockets close a moment after the client sees the end. The proxy's pool of
// cloud handles keeps a few descriptors whose number varies with the order of reuse, so a leak shows
// as growth from one round of the same calls to the next, not as an exact count.
bool descriptorsSettleAtMost(long long most) {
  if (most < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (openDescriptors() > most) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string ordersRequest(const LocalServer& server) {
  return "GET /api/v1/orders HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n";
}

class ProxyFaults : public ::testing::Test {
 protected:
  ProxyFaults() : stateFile_(tempPath("proxy-faults-state").string()), server_(cloud_.baseUrl(), stateFile_) {
    EXPECT_TRUE(logging::Logger::global().openFile(logFile_.string()));
  }
  ~ProxyFaults() override {
    logging::Logger::global().closeFile();
    std::filesystem::remove(logFile_);
    std::filesystem::remove(stateFile_);
  }

  int proxyErrorLines() const {
    std::ifstream in(logFile_);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("http: proxy error: ") != std::string::npos;
    return n;
  }
  std::string log() const {
    std::ifstream in(logFile_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // One good call through the proxy, so that its pooled connection to the cloud exists before a count.
  void warmUp() {
    cloud_.scriptOrders({CloudAnswer::json(200, "{\"orders\":[]}")});
    auto answer = testing_support::request(server_.port(), "GET", "/api/v1/orders");
    EXPECT_TRUE(answer && answer->status == 200);
  }

  FakeCloud cloud_;  // declared first: the local server, which calls it, goes first
  std::filesystem::path logFile_ = tempPath("proxy-faults-log");
  std::string stateFile_;
  LocalServer server_;
};

TEST_F(ProxyFaults, eachCloudFaultEndsCleanlyForThePage) {
  const std::string body = "{\"orders\":[" + std::string(4000, ' ') + "]}";
  struct Case {
    const char* name;
    CloudAnswer answer;
    bool completes;        // the page gets a whole answer (else the connection ends early)
    int status;            // of a whole answer
    std::string got;       // its body
    int proxyErrorLines;   // lines this case adds to the debug log
  };
  const std::vector<Case> cases = {
      {"slow, within the page's limit", CloudAnswer::json(200, body).after(400ms), true, 200, body, 0},
      {"closes at once", CloudAnswer::dropped(), true, 502, "", 1},
      {"stops in the middle of the body", CloudAnswer::json(200, body).cut(1000), false, 0, "", 1},
      {"stops right after the head", CloudAnswer::json(200, body).cut(0), true, 502, "", 1},
  };
  warmUp();
  long long afterFirstRound = -1;
  int errorLines = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const auto& c : cases) {
      cloud_.scriptOrders({c.answer});
      {
        RawClient client(server_.port());
        ASSERT_TRUE(client.send(ordersRequest(server_))) << c.name;
        const auto start = std::chrono::steady_clock::now();
        auto answer = client.read(false, 5000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2200ms) << c.name << ": longer than the page waits";
        if (c.completes) {
          ASSERT_TRUE(answer) << c.name;
          EXPECT_EQ(answer->status, c.status) << c.name;
          EXPECT_EQ(answer->body, c.got) << c.name;
        } else {
          // A short body must not look complete: the page sees the connection end instead.
          EXPECT_FALSE(answer) << c.name << ": a cut answer arrived as whole";
          EXPECT_TRUE(client.closedByPeer()) << c.name;
        }
      }
      errorLines += c.proxyErrorLines;
      const auto deadline = std::chrono::steady_clock::now() + 3s;
      while (proxyErrorLines() < errorLines && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      EXPECT_EQ(proxyErrorLines(), errorLines) << c.name << "\n" << log();
      // The next call works as before: no broken pooled connection is reused.
      cloud_.scriptOrders({CloudAnswer::json(200, "{\"orders\":[]}")});
      auto next = testing_support::request(server_.port(), "GET", "/api/v1/orders");
      ASSERT_TRUE(next) << c.name;
      EXPECT_EQ(next->status, 200) << c.name;
    }
    std::this_thread::sleep_for(100ms);
    if (round == 1) {
      afterFirstRound = openDescriptors();
    } else {
      // Three failed calls a round: a leak would grow the count by three or more each round, six by
      // the third. A loaded machine may let the next call in before the last one handed its cloud
      // handle back, so the pool can hold one handle more than after the first round (its connection
      // and the descriptors libcurl keeps beside it).
      EXPECT_TRUE(descriptorsSettleAtMost(afterFirstRound + 4))
          << openDescriptors() << " descriptors open, " << afterFirstRound << " after the first round";
    }
  }
}

TEST_F(ProxyFaults, pagesGivingUpUnderLoadCancelEveryCloudCall) {
  constexpr int kPages = 16;
  // The first round brings the proxy's pool of cloud handles to its working size; the later ones must
  // leave no more descriptors open than it did.
  long long afterFirstRound = -1;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t before = cloud_.received("/api/v1/orders").size();
    const int abandonedBefore = cloud_.abandoned();
    const int errorsBefore = proxyErrorLines();
    cloud_.scriptOrders({CloudAnswer::json(200, "{}").held()});
    {
      std::vector<std::unique_ptr<RawClient>> pages;
      for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<RawClient>(server_.port()));
        ASSERT_TRUE(pages.back()->send(ordersRequest(server_)));
      }
      ASSERT_TRUE(cloud_.waitForRequests("/api/v1/orders", before + kPages));
      // While every call waits on the cloud, a local route still answers at once.
      const auto start = std::chrono::steady_clock::now();
      auto version = testing_support::request(server_.port(), "GET", "/api/local/version");
      ASSERT_TRUE(version);
      EXPECT_EQ(version->status, 200);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    }  // every page gives up here
    EXPECT_TRUE(cloud_.waitForAbandoned(abandonedBefore + kPages, 5s))
        << cloud_.abandoned() - abandonedBefore << " of " << kPages << " cloud calls cancelled";
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (proxyErrorLines() < errorsBefore + kPages && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(proxyErrorLines() - errorsBefore, kPages);
    // Calls after the load work and reuse what the pool keeps.
    cloud_.scriptOrders({CloudAnswer::json(200, "{}")});
    for (int i = 0; i < 3; ++i) {
      auto answer = testing_support::request(server_.port(), "GET", "/api/v1/orders");
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
    }
    std::this_thread::sleep_for(100ms);
    if (round == 1) {
      afterFirstRound = openDescriptors();
    } else {
      // The pool's order of reuse moves the count by a few; a leak would add one per cancelled call.
      EXPECT_TRUE(descriptorsSettleAtMost(afterFirstRound + kPages / 2))
          << openDescriptors() << " descriptors open, " << afterFirstRound << " after the first round";
    }
  }
}

}  // namespace
