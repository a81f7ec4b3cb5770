// Soak of the product: TOTAL requests from 16 keep-alive connections, mixing the version route, the
// worker status, the state file read and an order list through the proxy. Checks: no error, resident
// memory after the run within 10% of the memory after the first 10,000, the worker log at its 70
// lines, and as many threads and descriptors after the run as before it.
// Usage: bench_soak PRODUCT_PID PRODUCT_PORT TOTAL
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "soak_proc.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnections = 16;
constexpr long long kEarlyMark = 10000;
constexpr std::size_t kWorkerLogLines = 70;

constexpr std::array<const char*, 4> kTargets = {
    "/api/local/version",
    "/api/local/worker/status",
    "/api/local/erp-state",
    "/api/v1/orders",  // through the proxy to the cloud
};

// Lines in the worker's log as its status route shows them; -1 when the status cannot be read.
long long workerLogLines(std::uint16_t port) {
  auto answer = testing_support::request(port, "GET", "/api/local/worker/status");
  if (!answer || answer->status != 200) return -1;
  auto doc = nlohmann::json::parse(answer->body, nullptr, false);
  if (!doc.is_object() || !doc.contains("logs") || !doc["logs"].is_array()) return -1;
  return static_cast<long long>(doc["logs"].size());
}

void triggerCycle(std::uint16_t port) {
  (void)testing_support::request(port, "POST", "/api/local/worker/trigger");
}

// Settled counts: a connection's thread ends a moment after its client closes.
long long settled(long long (*count)(pid_t), pid_t pid, long long want) {
  long long now = count(pid);
  for (int i = 0; i < 200 && now != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = count(pid);
  }
  return now;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PRODUCT_PID PRODUCT_PORT TOTAL\n", argv[0]);
    return 2;
  }
  const pid_t pid = std::atoi(argv[1]);
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
  const long long total = std::atoll(argv[3]);

  // Fill the worker's log to its limit first, so the run can show that it stays there.
  const auto fillUntil = Clock::now() + std::chrono::seconds(60);
  while (workerLogLines(port) < static_cast<long long>(kWorkerLogLines) && Clock::now() < fillUntil) {
    triggerCycle(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const long long logBefore = workerLogLines(port);
  // A short warm-up of the same mix from 16 connections at once: the proxy's pool then holds the
  // cloud handles it keeps for reuse (each with its connection and libcurl's wake-up pair), so the
  // counts before and after compare like with like.
  {
    std::vector<std::thread> warm;
    for (int c = 0; c < kConnections; ++c) {
      warm.emplace_back([port] {
        testing_support::RawClient client(port);
        for (std::size_t i = 0; i < 40; ++i) {
          if (client.send(bench::getRequest(kTargets[i % kTargets.size()], port))) (void)client.read();
        }
      });
    }
    for (auto& t : warm) t.join();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long long threadsBefore = bench::threadCount(pid);
  const long long fdsBefore = bench::descriptorCount(pid);

  std::atomic<long long> next{0};
  std::atomic<long long> errors{0};
  std::atomic<long long> earlyRss{-1};
  std::mutex firstErrorMu;
  std::string firstError;
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&] {
      auto client = std::make_unique<testing_support::RawClient>(port);
      for (long long i = next++; i < total; i = next++) {
        const char* target = kTargets[static_cast<std::size_t>(i) % kTargets.size()];
        auto answer = client->send(bench::getRequest(target, port)) ? client->read() : std::nullopt;
        if (!answer || answer->status != 200) {
          if (errors++ == 0) {
            std::lock_guard lock(firstErrorMu);
            firstError = std::string(target) + ": " + (answer ? answer->statusLine : "no answer");
          }
          client = std::make_unique<testing_support::RawClient>(port);
        }
        if (i + 1 == kEarlyMark) earlyRss = bench::rssKb(pid);
        // A collection cycle now and then, so the worker keeps writing its log during the run.
        if ((i + 1) % 10000 == 0) triggerCycle(port);
      }
    });
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long long rssAfter = bench::rssKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the last triggered cycle ends
  const long long logAfter = workerLogLines(port);
  const long long threadsAfter = settled(bench::threadCount, pid, threadsBefore);
  const long long fdsAfter = settled(bench::descriptorCount, pid, fdsBefore);

  const double growth = earlyRss > 0 ? static_cast<double>(rssAfter - earlyRss) / static_cast<double>(earlyRss) : 1;
  const bool noErrors = errors == 0;
  const bool memoryOk = growth <= 0.10;
  const bool logOk = logBefore == static_cast<long long>(kWorkerLogLines) && logAfter == logBefore;
  // None left behind: the count may fall (the cloud library and its pooled connections are let go
  // after a quiet spell), never grow.
  const bool leftOk = threadsAfter <= threadsBefore && fdsAfter <= fdsBefore;
  auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
  std::printf("soak: %lld requests, %d keep-alive connections, %.1f s (%.0f req/s)\n", total, kConnections, seconds,
              static_cast<double>(total) / seconds);
  std::printf("  errors                         %lld%s%s  (goal 0: %s)\n", errors.load(), firstError.empty() ? "" : ", first: ",
              firstError.c_str(), verdict(noErrors));
  std::printf("  RSS after 10,000 / after run   %.1f MB / %.1f MB, %+.1f%%  (goal <= +10%%: %s)\n",
              bench::mb(earlyRss), bench::mb(rssAfter), growth * 100, verdict(memoryOk));
  std::printf("  worker log lines before/after  %lld / %lld  (goal %zu: %s)\n", logBefore, logAfter, kWorkerLogLines,
              verdict(logOk));
  std::printf("  threads before/after           %lld / %lld  (after a warm-up of 640 requests)\n", threadsBefore,
              threadsAfter);
  std::printf("  descriptors before/after       %lld / %lld  (goal: none left behind, threads too: %s)\n", fdsBefore,
              fdsAfter, verdict(leftOk));
  return noErrors && memoryOk && logOk && leftOk ? 0 : 1;
}
