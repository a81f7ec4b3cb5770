// Benchmark of the hand-over after an outage: 50,000 orders wait in the journal on disk, the cloud
// is back, and one cycle (with no account to collect) sends them all in batches. Prints the time and
// the collector's peak memory against their goals; the fake cloud runs in a child process.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud_child.h"
#include "json/encode.h"
#include "log/logger.h"
#include "platform/platform.h"
#include "soak_proc.h"
#include "worker/cloud_order.h"
#include "worker/mall_collector_worker.h"
#include "worker/order_journal.h"

namespace {

using Clock = std::chrono::steady_clock;

// An order line as a marketplace gives it, with the lengths of real names and addresses.
mall::OrderItem orderLine(int i) {
  mall::OrderItem line;
  line.mallOrderID = std::to_string(2026121700000000LL + i) + "-" + std::to_string(70000000000LL + i % 7);
  line.mallName = "쿠팡 실연동 " + std::to_string(i % 200);
  line.productCode = "GD" + std::to_string(100000 + i % 5000);
  line.optionName = "와이드 니트 팬츠 (Black / L)";
  line.quantity = 1 + i % 3;
  line.orderPrice = 39900;
  line.buyerName = "김도윤";
  line.receiver = "김도윤";
  line.phone = "010-1234-5678";
  line.address = "경기도 수원시 영통구 광교중앙로 170 광교푸르지오시티 B동 1104호";
  line.orderedAt = std::chrono::system_clock::now();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  platform::limitHeapArenas();  // as the product's main() does, before any thread
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  (void)logging::Logger::global().openFile("/dev/null");
  char folder[] = "/tmp/brimvault-backlog-bench.XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string journalFile = std::string(folder) + "/pending_orders.jsonl";

  // The backlog, written as the cycles of an outage would have left it.
  {
    worker::OrderJournal journal(journalFile);
    const auto collectedAt = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<worker::JournalEntry> entries;
    for (int i = 0; i < orders; ++i) {
      const auto line = orderLine(i);
      worker::JournalEntry e;
      e.key = "COUPANG:" + line.mallOrderID;
      e.mode = "PROD";
      e.collectedAt = collectedAt;
      e.order = json::encode(worker::toJson(worker::makeCloudOrder(line)));
      entries.push_back(std::move(e));
      if (entries.size() == 1000 || i + 1 == orders) {
        if (auto error = journal.append(entries)) {
          std::fprintf(stderr, "bench: %s\n", error->c_str());
          return 1;
        }
        entries.clear();
      }
    }
  }

  bench::CloudChild cloud;
  bench::startCloudChild(cloud, "{\"malls\":[]}");
  if (cloud.url.empty()) return 1;
  worker::WorkerOptions options;
  options.cloudBaseURL = cloud.url;
  options.journalFile = journalFile;
  worker::MallCollectorWorker w(std::move(options));
  (void)w.setMode(worker::kModeProd);

  const long rssBefore = static_cast<long>(bench::procStatus(::getpid(), "VmRSS"));
  bench::resetPeakMemory();
  const auto start = Clock::now();
  w.executeSyncCycle();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peakMb = static_cast<double>(bench::procStatus(::getpid(), "VmHWM")) / 1024.0;
  const auto status = w.getStatus();

  std::printf("backlog hand-over: %d journalled orders, batches of %zu, cloud back after an outage\n", orders,
              worker::kHandOverBatch);
  std::printf("hand-over             %10.2f s    (goal <= 10 s: %s)\n", seconds, seconds <= 10 ? "met" : "MISSED");
  std::printf("orders handed over    %10lld      (still in the journal: %lld)\n",
              static_cast<long long>(status.ordersCount), static_cast<long long>(status.pendingOrders));
  std::printf("RSS before the cycle  %10.1f MB\n", rssBefore / 1024.0);
  std::printf("peak RSS (VmHWM)      %10.1f MB   (goal <= 64 MB: %s)\n", peakMb, peakMb <= 64 ? "met" : "MISSED");
  (void)std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  return status.ordersCount == orders && status.pendingOrders == 0 ? 0 : 2;
}
