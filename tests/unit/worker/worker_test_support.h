// Helpers of the worker tests: the debug log sent to a private file, stand-in adapters that can be
// slow, fail or throw and that count what they were asked, and short timings.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "mall/adapter_manager.h"
#include "mall/mall_adapter.h"
#include "worker/worker_timings.h"

namespace worker_testing {

using namespace std::chrono_literals;

// Sends the process's debug log to a file of the test's own for its lifetime.
class DebugLogCapture {
 public:
  DebugLogCapture() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("worker-debug-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".log");
    std::filesystem::remove(path_);
    (void)logging::Logger::global().openFile(path_.string());
  }
  ~DebugLogCapture() {
    logging::Logger::global().closeFile();
    std::filesystem::remove(path_);
  }
  [[nodiscard]] std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path path_;
};

// Timings for tests: nothing fires by itself unless the test asks for it.
inline worker::WorkerTimings quietTimings() {
  worker::WorkerTimings t;
  t.startTrigger = 1h;
  t.watchdogEvery = 1h;
  t.watchdogGiveUp = 1h;
  t.cycleLimit = 20s;
  t.mallFetchLimit = 5s;
  t.mallListTimeout = 10s;
  t.orderPostTimeout = 5s;
  t.orderRetryPause = 10ms;
  t.intervalUnit = 1h;
  return t;
}

// A marketplace stand-in with scripted behaviour, counting calls and the most it saw at once.
class ScriptedAdapter final : public mall::MallAdapter {
 public:
  enum class Behaviour { Orders, Error, Throw };

  Behaviour behaviour = Behaviour::Orders;
  int ordersPerCall = 1;
  std::chrono::milliseconds delay{0};
  bool ignoreCancel = false;  // sleeps through its deadline, as a stuck marketplace would
  std::string tag = "X";

  mall::Outcome<std::vector<mall::OrderItem>> fetchOrders(const util::Context& ctx, const mall::Mall& account,
                                                          mall::TimePoint since) override {
    const int now = ++running_;
    int seen = maxRunning_.load();
    while (now > seen && !maxRunning_.compare_exchange_weak(seen, now)) {
    }
    ++fetches_;
    {
      std::lock_guard lock(mu_);
      sinceSeen_.push_back(since);
      apiKeysSeen_.push_back(account.mapiKey);
    }
    if (delay.count() > 0) {
      if (ignoreCancel) {
        std::this_thread::sleep_for(delay);
      } else {
        (void)ctx.sleepFor(delay);
      }
    }
    const bool expired = ctx.done();
    --running_;
    if (expired) ++fetchesPastDeadline_;
    if (behaviour == Behaviour::Throw) throw std::runtime_error("adapter fault");
    if (behaviour == Behaviour::Error) return mall::Outcome<std::vector<mall::OrderItem>>::failure("marketplace down");
    std::vector<mall::OrderItem> out;
    for (int i = 0; i < ordersPerCall; ++i) {
      mall::OrderItem o;
      o.mallOrderID = tag + "-" + std::to_string(fetches_.load()) + "-" + std::to_string(i);
      o.mallName = account.mName;
      o.productCode = "0000038733";
      o.optionName = "돈마호크 2kg";
      o.quantity = 2;
      o.orderPrice = 19900;
      o.buyerName = "김민준";
      o.receiver = "김민준";
      o.phone = "010-4821-7735";
      o.address = "서울특별시 강남구 테헤란로 152";
      o.orderedAt = std::chrono::system_clock::now();
      out.push_back(std::move(o));
    }
    return {std::move(out), std::nullopt};
  }

  std::string getMallType() const override { return tag; }

  mall::Outcome<std::vector<mall::SyncResult>> syncStock(const util::Context&, const mall::Mall&,
                                                         const std::vector<mall::StockItemToSync>& items) override {
    std::lock_guard lock(mu_);
    stockCalls_.push_back(items);
    return {};
  }

  mall::Outcome<std::vector<mall::InvoiceResult>> uploadInvoices(const util::Context&, const mall::Mall&,
                                                                 const std::vector<mall::InvoiceItem>&) override {
    return {};
  }

  [[nodiscard]] int fetches() const { return fetches_; }
  [[nodiscard]] int maxRunning() const { return maxRunning_; }
  [[nodiscard]] int fetchesPastDeadline() const { return fetchesPastDeadline_; }
  [[nodiscard]] std::vector<std::vector<mall::StockItemToSync>> stockCalls() const {
    std::lock_guard lock(mu_);
    return stockCalls_;
  }
  // The API key of each account it was asked to fetch for.
  [[nodiscard]] std::vector<std::string> apiKeysSeen() const {
    std::lock_guard lock(mu_);
    return apiKeysSeen_;
  }
  [[nodiscard]] std::vector<mall::TimePoint> sinceSeen() const {
    std::lock_guard lock(mu_);
    return sinceSeen_;
  }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> maxRunning_{0};
  std::atomic<int> fetches_{0};
  std::atomic<int> fetchesPastDeadline_{0};
  mutable std::mutex mu_;
  std::vector<std::vector<mall::StockItemToSync>> stockCalls_;
  std::vector<mall::TimePoint> sinceSeen_;
  std::vector<std::string> apiKeysSeen_;
};

// A registry whose three entries are stand-ins.
struct ScriptedMarketplaces {
  std::shared_ptr<ScriptedAdapter> coupang = make("CP");
  std::shared_ptr<ScriptedAdapter> naver = make("NV");
  std::shared_ptr<ScriptedAdapter> eleven = make("11");

  [[nodiscard]] std::shared_ptr<mall::AdapterManager> registry() const {
    return std::make_shared<mall::AdapterManager>(coupang, naver, eleven);
  }

  static std::shared_ptr<ScriptedAdapter> make(const char* tag) {
    auto a = std::make_shared<ScriptedAdapter>();
    a->tag = tag;
    return a;
  }
};

// The worker log without the "[HH:MM:SS] " prefix of each line.
// Local time is UTC while it lives, so time texts can be checked against literal times.
class UtcZone {
 public:
  UtcZone() {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    set("UTC0");
  }
  ~UtcZone() { set(saved_ ? saved_->c_str() : nullptr); }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  static void set(const char* value) {
#ifdef _WIN32
    _putenv_s("TZ", value ? value : "");
    _tzset();
#else
    if (value) {
      ::setenv("TZ", value, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }
  std::optional<std::string> saved_;
};

// 2026-12-16 09:05:07 UTC.
inline const std::chrono::system_clock::time_point kDec16At090507 =
    std::chrono::system_clock::from_time_t(1797411907);

inline std::vector<std::string> messages(const std::vector<std::string>& logs) {
  std::vector<std::string> out;
  for (const auto& l : logs) out.push_back(l.size() >= 11 ? l.substr(11) : l);
  return out;
}

}  // namespace worker_testing
