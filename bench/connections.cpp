// Many connections against the product: opens COUNT connections that stay idle, then COUNT more that
// send a request one byte a second, and meanwhile times new requests on fresh connections. Each new
// request must be answered within 50 ms and the product must live on.
// Usage: bench_connections PRODUCT_PID PRODUCT_PORT COUNT TRICKLE_SECONDS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "soak_proc.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// When the trickler last started a round of one byte on every slow connection (0: not running).
std::atomic<Clock::rep> trickleRoundStart{0};

// One timed request: where its time went, to tell a slow accept or connect from a slow answer.
struct Timing {
  double totalMs = 0;
  double connectMs = 0;      // until the connection was made
  double sinceRoundMs = -1;  // how long after the start of a trickle round it began (-1: none)
};

struct Probe {
  int answered = 0;
  int failed = 0;
  double medianMs = 0;
  double maxMs = 0;
  std::vector<Timing> slowest;  // the three slowest answered ones
};

// `n` version requests, each on a fresh connection, `gapMs` apart; connecting counts in the time.
Probe probe(std::uint16_t port, int n, int gapMs) {
  Probe p;
  std::vector<Timing> times;
  const std::string request = "GET /api/local/version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    Timing t;
    if (const auto round = trickleRoundStart.load(); round != 0) {
      t.sinceRoundMs = msSince(Clock::time_point(Clock::duration(round)), start);
    }
    testing_support::RawClient client(port);
    t.connectMs = msSince(start, Clock::now());
    auto answer = client.connected() && client.send(request) ? client.read() : std::nullopt;
    t.totalMs = msSince(start, Clock::now());
    if (answer && answer->status == 200) {
      ++p.answered;
      times.push_back(t);
    } else {
      ++p.failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end(), [](const Timing& a, const Timing& b) { return a.totalMs < b.totalMs; });
    p.medianMs = times[times.size() / 2].totalMs;
    p.maxMs = times.back().totalMs;
    for (std::size_t k = 0; k < 3 && k < times.size(); ++k) p.slowest.push_back(times[times.size() - 1 - k]);
  }
  return p;
}

// Connections the product still holds open (not closed from its side).
int stillOpen(std::vector<platform::Socket>& socks) {
  int n = 0;
  for (auto& s : socks) n += s.valid() && !s.peerClosed();
  return n;
}

bool report(const char* phase, const Probe& p, pid_t pid, int open) {
  const bool ok = p.failed == 0 && p.maxMs <= 50 && bench::alive(pid);
  std::printf("%-34s new requests %3d ok %2d failed  median %6.2f ms  max %6.2f ms  (goal <= 50 ms: %s)"
              "  product: %lld threads, %lld descriptors, RSS %.1f MB; %d of ours still open\n",
              phase, p.answered, p.failed, p.medianMs, p.maxMs, ok ? "met" : "MISSED", bench::threadCount(pid),
              bench::descriptorCount(pid), bench::mb(bench::rssKb(pid)), open);
  if (!p.slowest.empty()) {
    std::printf("%-34s slowest:", "");
    for (const auto& t : p.slowest) {
      std::printf("  %.2f ms (connect %.2f", t.totalMs, t.connectMs);
      if (t.sinceRoundMs >= 0) std::printf(", %.0f ms into a trickle round", t.sinceRoundMs);
      std::printf(")");
    }
    std::printf("\n");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PRODUCT_PID PRODUCT_PORT COUNT TRICKLE_SECONDS\n", argv[0]);
    return 2;
  }
  const pid_t pid = std::atoi(argv[1]);
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
  const int count = std::atoi(argv[3]);
  const int trickleSeconds = std::atoi(argv[4]);
  bool ok = true;

  std::printf("many connections: %d idle, then %d more sending one byte a second for %d s\n", count, count,
              trickleSeconds);
  ok = report("before", probe(port, 20, 10), pid, 0) && ok;

  std::vector<platform::Socket> idle;
  for (int i = 0; i < count; ++i) {
    platform::Socket s = platform::connectTcp("127.0.0.1", port);
    if (!s.valid()) {
      std::printf("connection %d could not be opened\n", i + 1);
      ok = false;
      break;
    }
    idle.push_back(std::move(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ok = report("with the idle connections", probe(port, 50, 20), pid, stillOpen(idle)) && ok;

  // A request head that never ends within the run: one byte a second on every connection.
  const std::string head = "GET /api/local/version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nX-Slow: " + std::string(200, 'x');
  std::vector<platform::Socket> slow;
  for (int i = 0; i < count; ++i) {
    platform::Socket s = platform::connectTcp("127.0.0.1", port);
    if (!s.valid()) {
      std::printf("trickling connection %d could not be opened\n", i + 1);
      ok = false;
      break;
    }
    slow.push_back(std::move(s));
  }
  std::atomic<bool> stop{false};
  std::atomic<double> roundMs{0};  // the longest round of one byte to every slow connection
  std::thread trickler([&] {
    for (std::size_t at = 0; !stop && at < head.size(); ++at) {
      const auto roundStart = Clock::now();
      trickleRoundStart = roundStart.time_since_epoch().count();
      for (auto& s : slow) {
        if (s.valid() && !s.writeAll(std::string_view(head).substr(at, 1))) s.close();
      }
      roundMs = std::max(roundMs.load(), msSince(roundStart, Clock::now()));
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  const int probes = std::max(1, trickleSeconds * 1000 / 100);
  ok = report("with idle and trickling ones", probe(port, probes, 100), pid, stillOpen(idle) + stillOpen(slow)) && ok;
  stop = true;
  trickler.join();
  trickleRoundStart = 0;
  std::printf("%-34s a round of one byte to each slow connection took at most %.1f ms\n", "", roundMs.load());
  idle.clear();
  slow.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ok = report("after closing them all", probe(port, 20, 10), pid, 0) && ok;
  std::printf("product alive: %s\n", bench::alive(pid) ? "yes" : "NO");
  return ok ? 0 : 1;
}
