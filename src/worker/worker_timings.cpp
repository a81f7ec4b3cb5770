// The watchdog's texts, which name the configured give-up limit.
#include "worker/worker_timings.h"

#include "util/strings.h"

namespace worker {

std::string limitSeconds(std::chrono::milliseconds limit) {
  const auto ms = static_cast<long long>(limit.count());
  // Whole seconds print bare, 75000 ms as "75"; anything else gets one decimal, 1500 ms as "1.5".
  if (ms % 1000 == 0) return util::format("%lld", ms / 1000);
  return util::format("%.1f", static_cast<double>(ms) / 1000.0);
}

// Shares limitSeconds with giveUpError, so the log line and the status error name the same figure.
std::string watchdogLine(std::chrono::milliseconds giveUp) {
  return "⚠️ [Watchdog 복구] 수집 작업 지연(" + limitSeconds(giveUp) +
         "초 초과) 감지: 작업을 안전하게 강제 취소하고 정상 상태(IDLE)로 복구했습니다.";
}

std::string giveUpError(std::chrono::milliseconds giveUp) {
  return "수집 작업 지연(" + limitSeconds(giveUp) + "초 초과): 사이클을 강제 취소했습니다. 이번 수집은 완료되지 않았습니다.";
}

}  // namespace worker
