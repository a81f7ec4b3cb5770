// Status record of the collector worker and its time texts.
#include "worker/worker_status.h"

#include "util/strings.h"
#include "util/time_format.h"

namespace worker {

// Goes through time_t, so the fraction of a second is dropped before the local time is formatted.
std::string wireTime(TimePoint t) {
  return util::formatWireTime(util::localTime(std::chrono::system_clock::to_time_t(t)));
}

// Each part is padded to two digits: 9 h 5 min 7 s gives "09:05:07".
std::string clockTime(TimePoint t) {
  const std::tm local = util::localTime(std::chrono::system_clock::to_time_t(t));
  return util::format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

WorkerStatus makeStatus(const WorkerFields& f, TimePoint now) {
  WorkerStatus s;
  s.state = f.state;
  s.mode = f.mode;
  s.intervalMin = f.intervalMin;
  // A dash until the first sync is recorded.
  s.lastSyncAt = f.lastSync ? wireTime(*f.lastSync) : "-";
  // A paused interval (zero or less) wins over any nextSync; a positive interval without a
  // nextSync shows the preparing text.
  if (f.intervalMin <= 0) {
    s.nextSyncAt = "일시 정지됨";
  } else if (!f.nextSync) {
    s.nextSyncAt = "준비 중...";
  } else {
    s.nextSyncAt = wireTime(*f.nextSync);
  }
  // nextInSec stays 0 when paused, unscheduled or already due; a nextSync 90.7 s ahead gives 90,
  // and one 0.4 s ahead gives 0.
  if (f.intervalMin > 0 && f.nextSync && *f.nextSync > now) {
    // Whole seconds, the fraction cut off.
    s.nextInSec = std::chrono::duration_cast<std::chrono::seconds>(*f.nextSync - now).count();
  }
  s.ordersCount = f.ordersCount;
  s.csCount = f.csCount;
  s.returnsCount = f.returnsCount;
  s.refundsCount = f.refundsCount;
  s.stockUpdated = f.stockUpdated;
  // The vectors are copied, so later changes to the fields leave this status as it was.
  s.logs = f.logs;
  s.lastCycleMalls = f.lastCycleMalls;
  s.lastError = f.lastError;
  s.pendingOrders = f.pendingOrders;
  return s;
}

json::Ordered toJson(const WorkerStatus& s) {
  // An explicit array, so a cycle with no accounts still gives an empty array.
  json::Ordered malls = json::Ordered::array();
  for (const auto& m : s.lastCycleMalls) {
    json::Ordered one;
    one["position"] = m.position;
    one["adapter"] = m.adapter;
    one["fetch_ok"] = m.fetchOk;
    one["orders"] = m.orders;
    one["m_name"] = m.mName;
    one["live"] = m.live;
    one["error"] = m.error;
    malls.push_back(std::move(one));
  }
  json::Ordered out;
  out["state"] = s.state;
  out["mode"] = s.mode;
  out["interval_min"] = s.intervalMin;
  out["last_sync_at"] = s.lastSyncAt;
  out["next_sync_at"] = s.nextSyncAt;
  out["next_in_sec"] = s.nextInSec;
  out["orders_count"] = s.ordersCount;
  out["cs_count"] = s.csCount;
  out["returns_count"] = s.returnsCount;
  out["refunds_count"] = s.refundsCount;
  out["stock_updated"] = s.stockUpdated;
  out["logs"] = json::Ordered::array();
  for (const auto& line : s.logs) out["logs"].push_back(line);
  out["last_error"] = s.lastError;
  out["last_cycle_malls"] = std::move(malls);
  out["pending_orders"] = s.pendingOrders;
  return out;
}

}  // namespace worker
