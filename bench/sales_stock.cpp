// Benchmark of the sales and stock screens' cloud calls at a large order volume: the development
// cloud in process over an in-memory database holding the seed plus 20,000 orders of the last 30
// days, answered over loopback. Prints the median and worst answer time of the sales summary, the
// sell-through report and the assortment check's 1 + 12 reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cloud_fixture.h"
#include "devcloud/orders/order_store.h"
#include "devcloud/server/api.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fills the in-process development cloud's database with generated orders, then times four GET
// workloads against it over loopback. timeRuns calls a callable a given number of times, records
// each elapsed time and the byte size the last call returned, and reduces the timings to median
// and worst. get ends the program with 1 on any status other than 200, so figures are printed only
// when those calls succeeded. The first two arguments can override the order count and the number
// of runs.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Orders like the collector's: one to three lines of stocked options, mostly live, some test
// collections and cancellations, spread over the last 30 days.
void addOrders(devcloud_test::CloudFixture& cloud, int count) {
  // Every option joined with its product, ordered by goid. Order lines are drawn from these rows,
  // and pick(n) draws from 0 to n-1, so at least one option must exist.
  auto options = cloud.db().query("SELECT p.gid, p.gname, p.price_selling, o.goption FROM product_options o JOIN products p "
                                  "USING (gid) ORDER BY o.goid");
  const char* malls[] = {"쿠팡_오르벡스본점", "스마트스토어_오르벡스", "11번가_단품관", "G마켓2.0", "롯데ON"};
  // A fixed seed gives the same orders on every run, so timings compare across runs.
  std::mt19937 rng(13);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::time_t now = cloud.services().now();
  devcloud::Db::Transaction tx(cloud.db());
  for (int i = 0; i < count; ++i) {
    devcloud::NewOrder o;
    o.orderId = o.mallOrderId = "BENCH-" + std::to_string(i);
    o.mallName = malls[pick(5)];
    // Order times fall from now back to one second short of 30 days earlier.
    o.orderTime = devcloud::wireTime(now - pick(30 * 86400));
    o.buyerName = o.receiverName = "벤치";
    // With roll 0-99: 0-9 become TEST_COLLECTED in TEST mode, 10-14 CANCELLED, 15-54 NEW and 55-99
    // SHIPPED, roughly 10, 5, 40 and 45 percent.
    const int roll = pick(100);
    o.mode = roll < 10 ? "TEST" : "PROD";
    o.status = roll < 10 ? "TEST_COLLECTED" : roll < 15 ? "CANCELLED" : roll < 55 ? "NEW" : "SHIPPED";
    o.source = "BENCH";
    // One to three lines per order, each of one or two units. The total adds unit price times
    // quantity, so two units at 29000 add 58000.
    for (int l = 0, lines = 1 + pick(3); l < lines; ++l) {
      const auto& opt = options[static_cast<std::size_t>(pick(static_cast<int>(options.size())))];
      o.items.push_back({opt.text("gid"), opt.text("gname"), opt.text("goption"), 1 + pick(2),
                         static_cast<double>(opt.integer("price_selling")), false});
      o.totalAmount += o.items.back().unitPrice * static_cast<double>(o.items.back().quantity);
    }
    // All inserts happen inside the one transaction, committed once after the loop.
    devcloud::insertOrder(cloud.db(), o);
  }
  tx.commit();
}

// Median and worst in milliseconds, plus the answer size of the last run.
struct Figure {
  double median = 0, worst = 0;
  std::size_t bytes = 0;
};

template <class Fn>
Figure timeRuns(int runs, Fn&& fn) {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    bytes = fn();
    ms.push_back(msSince(start));
  }
  std::sort(ms.begin(), ms.end());
  // Needs at least one run. The median is index size / 2, so 9 runs give the fifth smallest.
  return {ms[ms.size() / 2], ms.back(), bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const int orders = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  devcloud_test::CloudFixture cloud(false);
  const auto fillStart = Clock::now();
  addOrders(cloud, orders);
  // The count covers the seed's orders too, so it can exceed the number added.
  std::printf("orders: %d added in %.0f ms (%lld in the database)\n", orders, msSince(fillStart),
              static_cast<long long>(cloud.db().queryOne("SELECT COUNT(*) AS n FROM orders")->integer("n")));

  auto get = [&](const std::string& target) {
    auto a = cloud.call("GET", target);
    if (a.status != 200) {
      std::fprintf(stderr, "%s answered %d\n", target.c_str(), a.status);
      std::exit(1);
    }
    return a.body.size();
  };
  // The first summary sends every filter empty and is labelled all dates. The second sends only
  // the status and is labelled as the 30-day default.
  const auto summary = timeRuns(runs, [&] { return get("/api/v1/erp/sales/summary?date_from=&date_to=&brand=&mall=&status=ALL"); });
  const auto summary30 = timeRuns(runs, [&] { return get("/api/v1/erp/sales/summary?status=ALL"); });
  const auto report = timeRuns(runs, [&] { return get("/api/v1/products/omnichannel?page=1&limit=50&sort=best&keyword="); });
  // Requests one list page of up to 25 in-stock products for a percent-encoded keyword, then the
  // details of the items it returns. The byte figure sums the list and every detail answer.
  const auto assort = timeRuns(runs, [&] {
    const std::string list = "/api/v1/products/manage/list?page=1&limit=25&stock_filter=IN_STOCK&keyword=%ED%8B%B0%EC%85%94%EC%B8%A0";
    auto a = cloud.call("GET", list);
    std::size_t bytes = a.body.size();
    int n = 0;
    for (const auto& it : a.json()["items"]) {
      // n++ == 12 breaks on the thirteenth item, so at most 12 details are read.
      if (n++ == 12) break;
      bytes += get("/api/v1/products/manage/detail?gid=" + it["gid"].get<std::string>());
    }
    return bytes;
  });
  auto line = [](const char* what, const Figure& f) {
    std::printf("%-44s median %7.1f ms  worst %7.1f ms  answer %zu bytes\n", what, f.median, f.worst, f.bytes);
  };
  line("sales summary, all dates", summary);
  line("sales summary, last 30 days (default)", summary30);
  line("sell-through report (page of 50)", report);
  line("assortment check: 1 list + 12 details", assort);
  return 0;
}
