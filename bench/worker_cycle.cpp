// Benchmark of one collection cycle over many accounts: every stand-in marketplace takes a fixed
// time per fetch, the fake cloud answers on loopback. Prints the cycle time against the ideal of
// ceil(accounts / 24) fetch times, and the process's peak memory and thread count.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "mall/adapter_manager.h"
#include "platform/platform.h"
#include "support/fake_cloud.h"
#include "worker/mall_collector_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

// A marketplace that needs `delay` for every fetch and then reports one order.
class TimedAdapter final : public mall::MallAdapter {
 public:
  // Measures how long one MallCollectorWorker sync cycle takes when a fake cloud lists a given
  // number of accounts and each fetch goes through a TimedAdapter, which sleeps a fixed delay and
  // returns one order. The same adapter instance fills all three AdapterManager arguments, so its
  // serial counter is shared by every fetch. main runs the cycle several times while a sampler
  // thread polls the process's thread count, and prints each round against the ideal of
  // ceil(accounts / kCollectSlots) fetch times. It exits 0 when the worker's order count equals
  // accounts times rounds, and 2 otherwise.
  explicit TimedAdapter(std::chrono::milliseconds delay) : delay_(delay) {}

  mall::Outcome<std::vector<mall::OrderItem>> fetchOrders(const util::Context& ctx, const mall::Mall& account,
                                                          mall::TimePoint) override {
    (void)ctx.sleepFor(delay_);
    mall::OrderItem o;
    // 10000 + serial % 89999 yields 10000 to 99998 and repeats only after 89999 fetches. The
    // default 1000 accounts over 3 rounds make 3000 fetches, so every ID is distinct.
    o.mallOrderID = "20261216-CP-" + std::to_string(10000 + serial_.fetch_add(1) % 89999);
    o.mallName = account.mName;
    o.productCode = "0000038733";
    o.optionName = "[산지직송] 국내산 한돈 돈마호크 & 돼지갈비 모둠 세트 2kg (돈마호크 2kg)";
    o.quantity = 1;
    o.orderPrice = 19900;
    o.buyerName = o.receiver = "김민준";
    o.phone = "010-4821-7735";
    o.address = "서울특별시 강남구 테헤란로 152 강남파이낸스센터 21층";
    o.orderedAt = std::chrono::system_clock::now();
    return {{std::move(o)}, std::nullopt};
  }
  std::string getMallType() const override { return "BENCH"; }
  // Stock sync and invoice upload answer with empty outcomes, so only fetching takes time.
  mall::Outcome<std::vector<mall::SyncResult>> syncStock(const util::Context&, const mall::Mall&,
                                                         const std::vector<mall::StockItemToSync>&) override {
    return {};
  }
  mall::Outcome<std::vector<mall::InvoiceResult>> uploadInvoices(const util::Context&, const mall::Mall&,
                                                                 const std::vector<mall::InvoiceItem>&) override {
    return {};
  }

 private:
  std::chrono::milliseconds delay_;
  // Atomic so that fetches running at the same time each take a distinct number.
  std::atomic<long> serial_{0};
};

// Returns the number after a /proc/self/status field, or 0 when the field is absent. VmRSS and
// VmHWM are in kB, while Threads is a plain count.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

// Reads argument i with atoi when it is present, else uses the fallback.
int argOr(int argc, char** argv, int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; }

}  // namespace

int main(int argc, char** argv) {
  platform::limitHeapArenas();  // as the product's main() does, before any thread
  const int accounts = argOr(argc, argv, 1, 1000);
  const int delayMs = argOr(argc, argv, 2, 50);
  const int rounds = argOr(argc, argv, 3, 3);
  (void)logging::Logger::global().openFile("/dev/null");

  testing_support::FakeCloud cloud;
  // The fake cloud answers the mall list with that many accounts, all of one type.
  cloud.scriptMalls({testing_support::CloudAnswer::json(
      200, testing_support::mallListJson(testing_support::accounts(accounts, "COUPANG")))});

  auto adapter = std::make_shared<TimedAdapter>(std::chrono::milliseconds(delayMs));
  worker::WorkerOptions options;
  options.cloudBaseURL = cloud.baseUrl();
  options.adapters = std::make_shared<mall::AdapterManager>(adapter, adapter, adapter);
  worker::MallCollectorWorker w(std::move(options));

  // With 1000 accounts, 50 ms per fetch and 24 slots, the ideal is ceil(1000 / 24) = 42 fetch
  // times, or 2100 ms.
  const double idealMs = std::ceil(static_cast<double>(accounts) / worker::kCollectSlots) * delayMs;
  const long rssBefore = statusKb("VmRSS");
  std::printf("worker cycle: %d accounts, %d ms per fetch, %d slots, ideal %.0f ms\n", accounts, delayMs,
              worker::kCollectSlots, idealMs);
  std::vector<double> times;
  long peakThreads = 0;
  for (int r = 1; r <= rounds; ++r) {
    std::atomic<bool> running{true};
    // Polls every 5 ms, so a thread peak shorter than that can be missed. Only the sampler writes
    // peakThreads, and main reads it after the join.
    std::thread sampler([&] {
      while (running) {
        peakThreads = std::max(peakThreads, statusKb("Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const auto start = Clock::now();
    w.executeSyncCycle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    running = false;
    sampler.join();
    times.push_back(ms);
    std::printf("  round %d: %.1f ms (%.3fx ideal)\n", r, ms, ms / idealMs);
  }
  const auto status = w.getStatus();
  // Each account yields one order per round, so 1000 accounts over 3 rounds expect 3000.
  const long expectedOrders = static_cast<long>(accounts) * rounds;
  std::sort(times.begin(), times.end());
  // Median of the rounds: with the default 3 rounds, the middle one.
  const double median = times[times.size() / 2];
  std::printf("median cycle          %10.1f ms\n", median);
  std::printf("ratio to ideal        %10.3fx   (goal <= 1.20x: %s)\n", median / idealMs,
              median / idealMs <= 1.2 ? "met" : "MISSED");
  std::printf("orders accepted       %10ld      (expected %ld)\n", static_cast<long>(status.ordersCount),
              expectedOrders);
  std::printf("RSS before cycles     %10.1f MB\n", rssBefore / 1024.0);
  // VmHWM is the peak over the process's whole life, including the setup before the cycles.
  std::printf("peak RSS (VmHWM)      %10.1f MB\n", statusKb("VmHWM") / 1024.0);
  std::printf("peak threads          %10ld\n", peakThreads);
  return status.ordersCount == expectedOrders ? 0 : 2;
}
