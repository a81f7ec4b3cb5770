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

struct Probe {
  int answered = 0;
  int failed = 0;
  double medianMs = 0;
  double maxMs = 0;
};

// `n` version requests, each on a fresh connection, `gapMs` apart; connecting counts in the time.
Probe probe(std::uint16_t port, int n, int gapMs) {
  Probe p;
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    auto answer = testing_support::request(port, "GET", "/api/local/version");
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (answer && answer->status == 200) {
      ++p.answered;
      ms.push_back(took);
    } else {
      ++p.failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  if (!ms.empty()) {
    std::sort(ms.begin(), ms.end());
    p.medianMs = ms[ms.size() / 2];
    p.maxMs = ms.back();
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
  std::thread trickler([&] {
    for (std::size_t at = 0; !stop && at < head.size(); ++at) {
      for (auto& s : slow) {
        if (s.valid() && !s.writeAll(std::string_view(head).substr(at, 1))) s.close();
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  const int probes = std::max(1, trickleSeconds * 1000 / 100);
  ok = report("with idle and trickling ones", probe(port, probes, 100), pid, stillOpen(idle) + stillOpen(slow)) && ok;
  stop = true;
  trickler.join();
  idle.clear();
  slow.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ok = report("after closing them all", probe(port, 20, 10), pid, 0) && ok;
  std::printf("product alive: %s\n", bench::alive(pid) ? "yes" : "NO");
  return ok ? 0 : 1;
}
