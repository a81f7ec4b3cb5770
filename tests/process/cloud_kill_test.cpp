// The development cloud killed with SIGKILL in the middle of a burst of writes: collector order
// hand-overs beside the screens' invoice, status, memo and product writes. After every restart its
// database must open whole and hold every write it had answered 200, and no write that went
// unanswered may be there in part.
#ifdef BRIMVAULT_DEVCLOUD_EXE

#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"
#include "support/raw_http.h"
#include "worker/cloud_order.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;

namespace {

constexpr unsigned short kCloudPort = 18600;
constexpr const char* kStaffPassword = "kill-test-staff-1";
constexpr const char* kStockProduct = "0000038733";

// The cloud over `db`; the passwords only on the first start, which seeds the file.
std::unique_ptr<ProductProcess> startCloud(const ScratchDir& dir, bool first) {
  std::vector<std::string> args{"--db", dir.file("cloud.sqlite"), "--test-control", "--quiet"};
  if (first) args.insert(args.end(), {"--admin-password", "kill-test-admin-1", "--staff-password", kStaffPassword});
  return std::make_unique<ProductProcess>(BRIMVAULT_DEVCLOUD_EXE, args,
                                          std::map<std::string, std::string>{{"TMPDIR", dir.path()}, {"HOME", dir.path()}});
}

struct Reply {
  int status = 0;  // 0: no answer
  nlohmann::json body;
};

Reply call(const std::string& method, const std::string& target, const std::string& body = "",
           std::vector<std::string> headers = {}) {
  if (!body.empty()) headers.emplace_back("Content-Type: application/json");
  auto a = testing_support::request(kCloudPort, method, target, headers, body);
  if (!a) return {};
  return {a->status, nlohmann::json::parse(a->body, nullptr, false)};
}

// One writer of the burst: writes numbered from 0 across all rounds, one at a time, so at most the
// last one sent in a round is in doubt.
struct Writer {
  Writer(std::string n, std::function<Reply(int n)> w) : name(std::move(n)), write(std::move(w)) {}
  std::string name;
  std::function<Reply(int n)> write;
  int sent = 0;
  std::vector<int> answered;
  std::string refusal;  // a write answered with anything but 200 or no answer at all

  // Writes until the cloud stops answering; numbers go on from where the last round ended.
  void run() {
    for (;;) {
      const int n = sent++;
      const Reply r = write(n);
      if (r.status == 0) return;
      if (r.status != 200) {
        refusal = name + " write " + std::to_string(n) + " answered " + std::to_string(r.status) + ": " + r.body.dump();
        return;
      }
      answered.push_back(n);
    }
  }
  [[nodiscard]] int lastAnswered() const { return answered.empty() ? -1 : answered.back(); }
};

// "<prefix><n>" back to n, or -1.
int numberAfter(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0) return -1;
  try {
    return std::stoi(text.substr(prefix.size()));
  } catch (const std::exception&) {
    return -1;
  }
}

worker::CloudOrder killOrder(const std::string& id, bool live) {
  worker::CloudOrder o;
  o.orderId = o.mallOrderId = id;
  o.mallName = "쿠팡_오르벡스본점";
  o.buyerName = o.receiverName = "김도윤";
  o.receiverPhone = "010-1234-5678";
  o.receiverAddr = "서울특별시 강남구 테헤란로 152";
  o.productCode = o.productName = kStockProduct;
  o.optionName = live ? "돈마호크 2kg" : "돈마호크 2kg (테스트)";
  o.quantity = 1;
  o.unitPrice = 19900;
  o.totalAmount = 19900;
  o.orderTime = "2026-12-16 09:05:07";
  return o;
}

Reply handOver(const std::vector<worker::CloudOrder>& orders, const std::string& mode) {
  return call("POST", "/api/v1/orders", worker::encodeHandOverBody(mode, orders), {"X-Orbex-Mode: " + mode});
}

std::int64_t productStock() {
  const Reply r = call("GET", std::string("/api/v1/products/manage/detail?gid=") + kStockProduct);
  std::int64_t total = 0;
  for (const auto& o : r.body["options"]) total += o["stock"].get<std::int64_t>();
  return total;
}

std::string integrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace

TEST(CloudKill, everyAnsweredWriteSurvivesAKillAndNoUnansweredOneIsHalfThere) {
  constexpr int kKills = 20;
  ScratchDir dir;
  auto cloud = startCloud(dir, true);
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s)) << testing_support::readWholeFile(dir.file("stderr.txt"));

  // What the screens' writes work on: a login, the orders they change, a large stock to count down.
  Reply login = call("POST", "/api/v1/auth/login", nlohmann::json{{"username", "sales_kim"}, {"password", kStaffPassword}}.dump());
  ASSERT_EQ(login.status, 200);
  const std::string auth = "Authorization: Bearer " + login.body["token"].get<std::string>();
  ASSERT_EQ(handOver({killOrder("KILL-MEMO", false), killOrder("KILL-STATUS", false), killOrder("KILL-INVOICE", false)},
                     "TEST")
                .status,
            200);
  const Reply detail = call("GET", std::string("/api/v1/products/manage/detail?gid=") + kStockProduct);
  std::string goid;
  for (const auto& o : detail.body["options"]) {
    if (o["goption"] == "돈마호크 2kg") goid = o["goid"];
  }
  ASSERT_FALSE(goid.empty());
  const Reply stocked = call("POST", "/api/v1/products/manage/option-stock",
                             nlohmann::json{{"gid", kStockProduct}, {"goid", goid}, {"new_stock", 1000000}}.dump(),
                             {auth, "X-Orbex-Mode: PROD"});
  ASSERT_EQ(stocked.status, 200);
  const std::int64_t stockBase = productStock();

  std::vector<Writer> writers;
  writers.emplace_back("hand-over", [](int n) {
    // Odd hand-overs are live and take one piece of stock per order.
    const bool live = n % 2 == 1;
    const std::string id = "KILL-H" + std::to_string(n);
    return handOver({killOrder(id + "-A", live), killOrder(id + "-B", live)}, live ? "PROD" : "TEST");
  });
  writers.emplace_back("memo", [&](int n) {
    const nlohmann::json row{{"order_id", "KILL-MEMO"}, {"memo", "memo " + std::to_string(n)}};
    return call("POST", "/api/v1/erp/orders/memo-bulk", nlohmann::json{{"rows", nlohmann::json::array({row})}}.dump(),
                {auth});
  });
  writers.emplace_back("status", [&](int n) {
    const nlohmann::json body{{"action", n % 2 == 0 ? "CANCEL_ORDER" : "WITHDRAW_CANCEL"},
                              {"order_ids", nlohmann::json::array({"KILL-STATUS"})}};
    return call("POST", "/api/v1/erp/orders/status-action", body.dump(), {auth});
  });
  writers.emplace_back("invoice", [&](int n) {
    const nlohmann::json line{{"order_id", "KILL-INVOICE"}, {"courier_code", "CJ"},
                              {"tracking_number", "KT" + std::to_string(n)}};
    const nlohmann::json body{{"action", "REGISTER_AND_SEND"}, {"invoices", nlohmann::json::array({line})}};
    return call("POST", "/api/v1/erp/invoices/onestep", body.dump(), {auth});
  });
  writers.emplace_back("product", [&](int n) {
    const nlohmann::json body{{"gmodel", "KILLMODEL-" + std::to_string(n)}, {"gname", "킬 테스트 상품 " + std::to_string(n)},
                              {"gbrand", "KILL"}, {"price_retail", 10000}, {"price_selling", 9000}, {"price_cost", 5000}};
    return call("POST", "/api/v1/products/manage/save", body.dump(), {auth});
  });

  std::mt19937 random(20261216);
  for (int kill = 1; kill <= kKills; ++kill) {
    std::vector<std::thread> threads;
    for (auto& w : writers) threads.emplace_back([&w] { w.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 300)(random)));
    cloud->kill(SIGKILL);
    ASSERT_NE(cloud->waitExit(5s), -1);
    for (auto& t : threads) t.join();
    for (const auto& w : writers) ASSERT_TRUE(w.refusal.empty()) << w.refusal;

    cloud = startCloud(dir, false);
    ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 15s))
        << "kill " << kill << ": the cloud did not start again: " << testing_support::readWholeFile(dir.file("stderr.txt"));
    ASSERT_EQ(integrityCheck(dir.file("cloud.sqlite")), "ok") << "kill " << kill;
    SCOPED_TRACE("after kill " + std::to_string(kill));

    const Reply orders = call("GET", "/api/v1/orders?status=ALL");
    ASSERT_EQ(orders.status, 200);
    std::map<std::string, nlohmann::json> byId;
    for (const auto& o : orders.body["orders"]) {
      ASSERT_TRUE(byId.emplace(o["order_id"].get<std::string>(), o).second) << "order listed twice: " << o["order_id"];
    }
    const Reply received = call("GET", "/__devcloud/received");
    ASSERT_EQ(received.status, 200);

    {  // Hand-overs: both orders of each answered one, whole and as one; stock taken per live order.
      const Writer& w = writers[0];
      for (int n : w.answered) {
        const std::string id = "KILL-H" + std::to_string(n);
        EXPECT_TRUE(byId.count(id + "-A") && byId.count(id + "-B")) << "answered hand-over " << n << " is missing";
      }
      std::int64_t live = 0;
      for (const auto& [id, o] : byId) {
        const int n = numberAfter(id, "KILL-H");
        if (n < 0) continue;
        EXPECT_LT(n, w.sent) << id;
        const std::string other = id.substr(0, id.size() - 1) + (id.back() == 'A' ? "B" : "A");
        EXPECT_TRUE(byId.count(other)) << id << " is there without " << other;
        EXPECT_EQ(o["mode"], n % 2 == 1 ? "PROD" : "TEST") << id;
        live += o["mode"] == "PROD" ? 1 : 0;
      }
      EXPECT_EQ(productStock(), stockBase - live) << "stock does not match the live orders kept";
      std::set<std::string> posted;
      for (const auto& p : received.body["order_posts"]) {
        for (const auto& o : p["body"]["orders"]) posted.insert(o["order_id"].get<std::string>());
      }
      for (const auto& [id, o] : byId) {
        if (numberAfter(id, "KILL-H") >= 0) {
          EXPECT_TRUE(posted.count(id)) << id << " is kept without its hand-over record";
        }
      }
    }
    {  // Memo: the last answered one, or the one after it that was in flight.
      const Writer& w = writers[1];
      const int n = numberAfter(byId["KILL-MEMO"]["order_memo"].get<std::string>(), "memo ");
      EXPECT_GE(n, w.lastAnswered());
      EXPECT_LT(n, w.sent);
    }
    {  // Status actions: each answered one on record, and the order's status that of the last on record.
      const Writer& w = writers[2];
      std::vector<std::string> actions;
      for (const auto& a : received.body["status_actions"]) {
        if (a["order_ids"] == nlohmann::json::array({"KILL-STATUS"})) actions.push_back(a["action"]);
      }
      EXPECT_GE(actions.size(), w.answered.size());
      EXPECT_LE(actions.size(), static_cast<std::size_t>(w.sent));
      const std::string status = byId["KILL-STATUS"]["order_status"];
      if (actions.empty()) {
        EXPECT_EQ(status, "TEST_COLLECTED");
      } else {
        EXPECT_EQ(status, actions.back() == "CANCEL_ORDER" ? "CANCELLED" : "NEW");
      }
    }
    {  // Invoices: the stored tracking number is that of the last action on record, at least the last answered.
      const Writer& w = writers[3];
      std::vector<std::string> tracking;
      for (const auto& a : received.body["invoice_actions"]) tracking.push_back(a["invoices"][0]["tracking_number"]);
      EXPECT_GE(tracking.size(), w.answered.size());
      EXPECT_LE(tracking.size(), static_cast<std::size_t>(w.sent));
      const std::string stored = byId["KILL-INVOICE"]["tracking_number"];
      EXPECT_EQ(stored, tracking.empty() ? "" : tracking.back());
      EXPECT_GE(numberAfter(stored, "KT"), w.lastAnswered());
    }
    {  // Products: every answered one, each once.
      const Writer& w = writers[4];
      std::multiset<int> kept;
      for (int page = 1;; ++page) {
        const Reply list = call("GET", "/api/v1/products/manage/list?keyword=KILLMODEL&limit=200&page=" + std::to_string(page));
        ASSERT_EQ(list.status, 200);
        for (const auto& p : list.body["items"]) kept.insert(numberAfter(p["gmodel"].get<std::string>(), "KILLMODEL-"));
        if (list.body["items"].size() < 200) break;
      }
      for (int n : w.answered) EXPECT_EQ(kept.count(n), 1u) << "answered product " << n;
      for (int n : kept) EXPECT_LT(n, w.sent);
    }
    if (HasFailure()) return;
  }
  std::cout << "kills: " << kKills;
  for (const auto& w : writers) std::cout << ", " << w.name << " answered " << w.answered.size() << " of " << w.sent;
  std::cout << "\n";
}

#endif  // BRIMVAULT_DEVCLOUD_EXE
