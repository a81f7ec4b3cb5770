// Benchmark of one collection cycle over live accounts: the marketplace stand-in answers every call
// after a fixed latency and holds several pages of orders per account; the live adapters sign,
// page and keep their marketplace's call rate; the tests' fake cloud takes the hand-over. Prints the
// cycle time against the ideal given 24 accounts at once and the rate limit, and the peak memory of
// the collector (the fake cloud runs in a child process of its own).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud_child.h"
#include "log/logger.h"
#include "mall/adapter_manager.h"
#include "mall/keys/key_store.h"
#include "mall/live/live_settings.h"
#include "net/client/http_client.h"
#include "platform/platform.h"
#include "platform/socket.h"
#include "soak_proc.h"
#include "support/fake_cloud.h"
#include "worker/collection_pool.h"
#include "worker/live_selection.h"
#include "worker/mall_collector_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

long statusKb(const char* field) { return static_cast<long>(bench::procStatus(::getpid(), field)); }

int argOr(int argc, char** argv, int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; }

std::string runAndRead(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// CPU time of this process (the collector; the stand-in and the fake cloud are other processes).
double cpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

bool listening(int port) { return platform::connectTcp("127.0.0.1", static_cast<std::uint16_t>(port)).valid(); }

}  // namespace

int main(int argc, char** argv) {
  platform::limitHeapArenas();  // as the product's main() does, before any thread
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_live_cycle <brimvault-marketplaces> [accounts] [latency ms] [orders per account]\n");
    return 2;
  }
  const std::string standIn = argv[1];
  const int accounts = argOr(argc, argv, 2, 200);
  const int latencyMs = argOr(argc, argv, 3, 50);
  const int ordersPerAccount = argOr(argc, argv, 4, 120);
  const int port = 18629;
  (void)logging::Logger::global().openFile("/dev/null");

  char folder[] = "/tmp/brimvault-live-bench.XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string db = std::string(folder) + "/markets.db";
  const std::string common = " --db " + db + " --accounts " + std::to_string(accounts) + " --orders-per-account " +
                             std::to_string(ordersPerAccount) + " --seed 7";
  const auto printed = nlohmann::json::parse(runAndRead("'" + standIn + "'" + common + " --print-accounts"), nullptr, false);
  if (!printed.is_array()) {
    std::fprintf(stderr, "bench: the stand-in printed no account list\n");
    return 1;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    const std::string portText = std::to_string(port), latency = std::to_string(latencyMs);
    ::execl(standIn.c_str(), standIn.c_str(), "--port", portText.c_str(), "--db", db.c_str(), "--latency-ms",
            latency.c_str(), "--quiet", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !listening(port); ++i) ::usleep(50'000);

  // The Coupang accounts only: three pages each at 50 orders a page.
  auto keys = std::make_shared<mall::KeyStore>(std::string(folder) + "/mall_keys.json");
  std::vector<testing_support::CloudAccount> listed;
  for (const auto& a : printed) {
    if (a.value("marketplace", "") != "COUPANG") continue;
    auto parsed = mall::parseKeysBody(a.dump());
    if (auto* k = std::get_if<mall::MallKeys>(&parsed)) {
      (void)keys->put(*k);
      listed.push_back({k->mName, "쿠팡", "COUPANG"});
    }
  }
  // The fake cloud runs in a child process, so the figures below are the collector's alone.
  bench::CloudChild cloud;
  bench::startCloudChild(cloud, testing_support::mallListJson(listed));
  if (cloud.url.empty()) return 1;

  mall::live::LiveSettings settings;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  settings.coupangBaseUrl = settings.naverBaseUrl = settings.elevenStreetBaseUrl = base;
  settings.http = net::makeSystemHttpClient();
  worker::WorkerOptions options;
  options.cloudBaseURL = cloud.url;
  // The journal and the cursors on disk, as the product keeps them.
  options.journalFile = std::string(folder) + "/pending_orders.jsonl";
  options.cursorFile = std::string(folder) + "/collect_cursors.json";
  options.liveAccounts = worker::liveAccountsFrom(keys, worker::newLiveAdapters(settings));
  worker::MallCollectorWorker w(std::move(options));

  // Per account: `pages` calls, each `latency` long, started no closer than the rate allows.
  const int pages = (ordersPerAccount + 49) / 50;
  const double spacingMs = 1000.0 / mall::live::kCoupangCallsPerSecond;
  const double perAccountMs = (pages - 1) * std::max(spacingMs, static_cast<double>(latencyMs)) + latencyMs;
  const auto n = static_cast<int>(listed.size());
  const double idealMs = std::ceil(static_cast<double>(n) / worker::kCollectSlots) * perAccountMs;
  std::printf("live cycle: %d Coupang accounts, %d pages each, %d ms per call, %.0f calls/s per account, %d slots\n",
              n, pages, latencyMs, mall::live::kCoupangCallsPerSecond, worker::kCollectSlots);
  const long rssBefore = statusKb("VmRSS");
  bench::resetPeakMemory();
  const double cpuBefore = cpuMs();
  const auto start = Clock::now();
  w.executeSyncCycle();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpu = cpuMs() - cpuBefore;
  const auto status = w.getStatus();
  long failed = 0;
  for (const auto& r : status.lastCycleMalls) failed += r.fetchOk ? 0 : 1;

  const double peakMb = statusKb("VmHWM") / 1024.0;
  // The new lines the stand-in holds for these accounts: what the cycle should hand over (read after
  // the memory figures, which its big answer would spoil).
  long expected = 0;
  {
    const std::string orders = runAndRead("curl -s 'http://127.0.0.1:" + std::to_string(port) +
                                          "/__marketplaces/orders?marketplace=COUPANG'");
    const auto doc = nlohmann::json::parse(orders, nullptr, false);
    if (doc.is_object()) {
      for (const auto& l : doc["orders"]) {
        expected += l["status"] == "ACCEPT" && l["qty"].get<int>() > l["cancel_count"].get<int>() ? 1 : 0;
      }
    }
  }

  std::printf("cycle                 %10.1f ms   (ideal %.0f ms)\n", ms, idealMs);
  std::printf("ratio to ideal        %10.3fx   (goal <= 1.10x: %s)\n", ms / idealMs, ms / idealMs <= 1.1 ? "met" : "MISSED");
  // Beside the wall time, which a busy machine stretches: what the collector itself spent.
  std::printf("collector CPU time    %10.1f ms\n", cpu);
  std::printf("order lines handed over %8ld      (new lines at the stand-in %ld; accounts failed: %ld)\n",
              static_cast<long>(status.ordersCount), expected, failed);
  std::printf("RSS before the cycle  %10.1f MB\n", rssBefore / 1024.0);
  std::printf("peak RSS (VmHWM)      %10.1f MB   (goal < 40 MB: %s)\n", peakMb, peakMb < 40 ? "met" : "MISSED");

  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  (void)std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  return status.ordersCount == expected ? 0 : 2;
}
