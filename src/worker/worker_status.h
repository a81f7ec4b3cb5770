// The worker's fields as read under its lock, the status record built from them, and the time
// texts the status and the worker log use.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/encode.h"

namespace worker {

using TimePoint = std::chrono::system_clock::time_point;

inline constexpr const char* kStateIdle = "IDLE";
inline constexpr const char* kStateRunning = "RUNNING";
inline constexpr const char* kModeTest = "TEST";
inline constexpr const char* kModeProd = "PROD";

// How one account of the last cycle went. The account is named by its place in the cloud's list,
// its marketplace and its display name, which the cloud shows every signed-in user; no other
// account field leaves the PC other than inside collected orders. Only this PC's page and the
// cloud's page can read the status (the answer names no other origin).
struct MallResult {
  std::int64_t position = 0;  // 1-based place in the account list
  std::string adapter;        // "COUPANG", "NAVER_SMARTSTORE", "11ST"
  bool fetchOk = false;       // the adapter gave its orders without error
  std::int64_t orders = 0;    // order lines the adapter gave
  std::string mName;          // the account's display name
  bool live = false;          // collected from the marketplace with this PC's keys
  std::string error;          // why the fetch failed, in words for the seller; "" when it did not
};

// The worker record's changing fields, guarded by the worker lock.
struct WorkerFields {
  std::string mode = kModeTest;
  std::int64_t intervalMin = 10;
  std::optional<TimePoint> lastSync;
  std::optional<TimePoint> nextSync;  // for display only: the scheduler keeps its own timer
  std::string state = kStateIdle;
  std::int64_t ordersCount = 0;
  std::int64_t csCount = 0;
  std::int64_t returnsCount = 0;
  std::int64_t refundsCount = 0;
  std::int64_t stockUpdated = 0;
  std::vector<std::string> logs;  // oldest first, at most kWorkerLogLines
  std::vector<MallResult> lastCycleMalls;
  // Why the last cycle failed or was given up; empty after a cycle that went through.
  std::string lastError;
  std::int64_t pendingOrders = 0;  // collected orders the cloud has not taken yet (the journal)
};

inline constexpr std::size_t kWorkerLogLines = 70;

struct WorkerStatus {
  std::string state;
  std::string mode;
  std::int64_t intervalMin = 0;
  std::string lastSyncAt;
  std::string nextSyncAt;
  std::int64_t nextInSec = 0;
  std::int64_t ordersCount = 0;
  std::int64_t csCount = 0;
  std::int64_t returnsCount = 0;
  std::int64_t refundsCount = 0;
  std::int64_t stockUpdated = 0;
  std::vector<std::string> logs;
  // Added after the members the page has always read, which ignores members it does not know.
  std::vector<MallResult> lastCycleMalls;
  std::string lastError;
  std::int64_t pendingOrders = 0;
};

[[nodiscard]] WorkerStatus makeStatus(const WorkerFields& fields, TimePoint now);

// Members in their fixed order, then "last_error", "last_cycle_malls" and "pending_orders".
[[nodiscard]] json::Ordered toJson(const WorkerStatus& status);

// "2026-12-16 09:05:07" in local time.
[[nodiscard]] std::string wireTime(TimePoint t);
// "09:05:07" in local time.
[[nodiscard]] std::string clockTime(TimePoint t);

}  // namespace worker
