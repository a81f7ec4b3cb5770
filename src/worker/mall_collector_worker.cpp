// Worker record, its log and the small operations of the control routes.
#include "worker/mall_collector_worker.h"

#include "log/logger.h"
#include "util/strings.h"

namespace worker {

namespace {

// Capacity reserved for the worker log up front; addLog trims the log to kWorkerLogLines lines,
// whatever this number is.
constexpr std::size_t kLogRoom = 100;

// Keeps a factory the caller gave; an empty one is replaced by a factory that makes the system
// HTTP client for each call.
HttpClientFactory orLibcurl(HttpClientFactory f) {
  if (f) return f;
  return [] { return net::makeSystemHttpClient(); };
}

}  // namespace

// Members start in their declaration order, so cloudBaseURL_ and timings_ are already set when
// intake_ is built from them. The options are moved from, so they are read only here.
MallCollectorWorker::MallCollectorWorker(WorkerOptions options)
    : cloudBaseURL_(std::move(options.cloudBaseURL)),
      timings_(options.timings),
      adapterMgr_(options.adapters ? std::move(options.adapters) : mall::newAdapterManager()),
      liveAccounts_(std::move(options.liveAccounts)),
      random_(options.random ? *options.random : mall::RandomSource::global()),
      intake_(cloudBaseURL_, timings_, orLibcurl(std::move(options.httpClients)),
              [this](std::string_view line) { addLog(line); }),
      journal_(std::move(options.journalFile)),
      cursors_(std::move(options.cursorFile)),
      confirms_(std::move(options.confirmFile)) {
  fields_.logs.reserve(kLogRoom);
  // The journal's first use reads the keys from its file, so the count shown at start includes
  // orders left from an earlier run and not yet taken.
  fields_.pendingOrders = static_cast<std::int64_t>(journal_.pending());
  addLog("Brimvault 로컬 쇼핑몰 API 수집 엔진 가동 (기본 모드: 🟡 가상 테스트 모드)");
  addLog("설계 준수: 중앙 서버가 아닌 직원 PC의 로컬 네트워크(사무실 IP)를 통해 각 몰 API에 직접 접근합니다.");
  addLog("안전 보장: 가상 테스트 모드에서는 주문·CS·반품·환불 조회 수집만 수행하며, 쇼핑몰 및 서버의 실제 재고 "
         "변동이 100% 차단됩니다.");
  // load gives an error text on failure; collection then starts from the fixed lookback instead of
  // from the saved cursors.
  if (auto error = cursors_.load()) {
    addLog(util::format("⚠️ 수집 위치 기록을 읽지 못해 최근 %lld시간의 주문부터 다시 수집합니다: ",
                        static_cast<long long>(timings_.orderLookback.count())) +
           *error);
  }
}

// Timings, adapters, HTTP clients and random source stay at their WorkerOptions defaults, so the
// constructor picks the simulated marketplaces and the process-wide source.
std::shared_ptr<MallCollectorWorker> newMallCollectorWorker(const std::string& cloudBaseURL,
                                                            LiveAccountResolver liveAccounts, std::string journalFile,
                                                            std::string cursorFile,
                                                            std::string confirmFile) {
  WorkerOptions options;
  options.cloudBaseURL = cloudBaseURL;
  options.liveAccounts = std::move(liveAccounts);
  options.journalFile = std::move(journalFile);
  options.cursorFile = std::move(cursorFile);
  options.confirmFile = std::move(confirmFile);
  return std::make_shared<MallCollectorWorker>(std::move(options));
}

void MallCollectorWorker::addLog(std::string_view message) {
  std::unique_lock lock(mu_);
  // Both logs are written under the worker lock, so they receive the lines in the same order.
  std::string line = util::format("[%s] ", clockTime(std::chrono::system_clock::now()).c_str());
  line += message;
  fields_.logs.push_back(std::move(line));
  // Drops the oldest lines first. With kWorkerLogLines + 1 lines after a push, exactly one line,
  // the oldest, is erased.
  if (fields_.logs.size() > kWorkerLogLines) {
    fields_.logs.erase(fields_.logs.begin(),
                       fields_.logs.begin() + static_cast<std::ptrdiff_t>(fields_.logs.size() - kWorkerLogLines));
  }
  // The process log gets the same message without the clock prefix; the logger adds its own.
  std::string record = "[PC-Worker] ";
  record += message;
  logging::logLine(record);
}

std::chrono::milliseconds MallCollectorWorker::intervalLength(std::int64_t minutes) const {
  // Caps the minutes before multiplying, so a huge value cannot overflow; 5 minutes gives five
  // intervalUnits.
  return timings_.intervalUnit * std::min<std::int64_t>(minutes, kLongestIntervalMin);
}

std::string MallCollectorWorker::setMode(std::string_view mode) {
  const bool prod = mode == kModeProd;
  {
    std::unique_lock lock(mu_);
    fields_.mode = prod ? kModeProd : kModeTest;
  }
  // Logged after the lock's scope ends, because addLog takes mu_ itself.
  addLog(prod ? "⚠️ [모드 전환] 실서버 운영 모드 (PRODUCTION LIVE)로 전환되었습니다. 쇼핑몰 재고 연동 및 주문 "
                "처리가 활성화됩니다."
              : "🛡️ [모드 전환] 가상 테스트 모드 (TEST / SANDBOX)로 전환되었습니다. 재고 차감 및 쇼핑몰 전송이 "
                "원천 차단됩니다.");
  return prod ? kModeProd : kModeTest;
}

WorkerStatus MallCollectorWorker::getStatus() const {
  WorkerFields copy;
  {
    std::shared_lock lock(mu_);
    // The fields are copied under the shared lock and the status is built from the copy, so
    // makeStatus runs without holding mu_.
    copy = fields_;
  }
  return makeStatus(copy, std::chrono::system_clock::now());
}

void MallCollectorWorker::setInterval(std::int64_t minutes) {
  std::optional<TimePoint> next;
  {
    std::unique_lock lock(mu_);
    fields_.intervalMin = minutes;
    // The interval and the next sync change under one lock, so a status never pairs a new interval
    // with the old time. Zero or less leaves nextSync empty.
    if (minutes > 0) next = std::chrono::system_clock::now() + intervalLength(minutes);
    fields_.nextSync = next;
  }
  if (next) {
    addLog(util::format("수집 주기가 [%lld분]으로 변경되었습니다. 다음 수집: %s", static_cast<long long>(minutes),
                        clockTime(*next).c_str()));
  } else {
    addLog("주기적 자동 수집이 [일시 정지]되었습니다. (수동 실행 가능)");
  }
}

void MallCollectorWorker::triggerSync() {
  // Logged before the signal is visible: a scheduler waiting on the slot would otherwise begin the
  // cycle, and log its first line, before this one.
  if (!triggerChan_.offer([&] { addLog("사용자 요청: 즉시 쇼핑몰 전체 수집/동기화 작업을 시작합니다."); })) {
    // The offer is refused while a request already fills the one slot, so repeated requests
    // collapse into one cycle.
    addLog("이미 수집 작업이 대기 중이거나 실행 중입니다.");
  }
}

}  // namespace worker
