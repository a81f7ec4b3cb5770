#include "app/startup.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "agy/packing_routes.h"
#include "app/build_config.h"
#include "host/desktop_window.h"
#include "host/erp_state_route.h"
#include "host/routes.h"
#include "net/http_client.h"
#include "net/http_server.h"
#include "net/reverse_proxy.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/socket.h"
#include "telemetry/telemetry.h"
#include "update/installer.h"
#include "update/update_checker.h"
#include "update/updater_routes.h"
#include "util/logger.h"
#include "util/strings.h"
#include "worker/control_routes.h"
#include "worker/mall_collector_worker.h"

namespace app {

namespace {

void preventSleep() {
  if (platform::keepSystemAwake() != 0) {
    util::logLine("[PowerManagement] Windows 절전 모드 자동 차단(24/7/365 무중단 상시 가동 모드) 적용 완료");
  }
}

void startKeepAwakeTask(std::chrono::seconds every) {
  std::thread([every] {
    for (;;) {
      std::this_thread::sleep_for(every);
      preventSleep();
    }
  }).detach();
}

void writeBanner() {
  const std::string rule(65, '=');
  util::logLine(rule);
  util::logLine(util::format("   Brimvault Windows WorkStation Client v%s (%s/%s)\n", kProgramVersion.data(),
                             kPlatformOs.data(), kPlatformArch.data()));
  util::logLine("   직원 출근 업무 및 바코드 송장 처리 데스크탑 시스템");
  util::logLine(rule);
}

// The bind attempts, each logged when it fails. Where the single-instance lock exists it decides:
// while another instance holds it the attempts end after the usual count, and once this process
// holds it the bind is retried for up to `lockedBindFor`, since Windows refuses an exclusive bind
// while connections that a predecessor accepted (the page's keep-alive ones) linger after it ended.
std::optional<platform::Listener> bindLocalAddress(const StartupTimings& t) {
  platform::InstanceClaim claim = platform::InstanceClaim::HeldElsewhere;
  int attempts = t.bindAttempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::string error;
    if (claim == platform::InstanceClaim::HeldElsewhere) {
      claim = platform::claimSingleInstance(std::string(kInstanceLockName));
      if (claim == platform::InstanceClaim::Claimed) {
        attempts = std::max<int>(attempts, attempt - 1 + static_cast<int>(t.lockedBindFor / t.bindPause));
      }
    }
    if (claim == platform::InstanceClaim::HeldElsewhere) {
      error = "another instance holds the single-instance lock of this session";
    } else if (auto l = platform::listenTcp(kLocalHost, kLocalPort, true, &error)) {
      return l;
    }
    util::logLine(util::format("[Port Binding] 시도 %d: 포트 %s 바인딩 대기 중... (%s)\n", attempt,
                               kLocalPortText.data(), error.c_str()));
    std::this_thread::sleep_for(t.bindPause);
  }
  return std::nullopt;
}

// The crash report of a fault in the main task; waited for (the report's own limit bounds it).
void reportCrash(const std::string& fault, const std::string& stack) {
  telemetry::reportTelemetry(telemetry::TelemetryTarget::system(net::makeSystemHttpClient(), std::string(kCloudBaseUrl)),
                             "CRASH", "FATAL_PANIC", "Go Workstation Panic: " + fault, stack);
}

void focusExistingWindow() {
  for (const char* title : kWindowTitles) {
    if (platform::focusWindowTitled(title)) return;
  }
}

// Steps after the bind; any fault thrown here reaches the crash handler.
void startServices(platform::Listener listener, const embed::EmbeddedFs& embedded, const StartupOptions& options) {
  // Step 8: the collector worker, running for the life of the process. Held through a pointer that
  // is never deleted, so no exit path destroys the worker and waits for its threads or a cycle.
  static const auto* const collectorHolder =
      new std::shared_ptr<worker::MallCollectorWorker>(worker::newMallCollectorWorker(std::string(kCloudBaseUrl)));
  const std::shared_ptr<worker::MallCollectorWorker> collector = *collectorHolder;
  collector->start();

  auto ui = embedded.sub("ui");
  if (!ui) {
    util::logLine("Fatal: Failed to load embedded UI: open ui: file does not exist");
    std::_Exit(1);
  }

  // The route table and everything it serves live as long as the process.
  static net::Router mux;
  const std::string stateDir = host::chooseStateDir(platform::appDataDir(), platform::tempDir());
  (void)platform::makeDirs(stateDir, host::kStateDirMode);
  host::RouteDeps deps;
  deps.ui = std::move(*ui);
  deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse(std::string(kCloudBaseUrl)));
  deps.erpState = std::make_shared<host::ErpStateRoute>(platform::joinPath(stateDir, "workstation_erp_state.json"));
  deps.hostName = [] { return platform::hostName(); };
  deps.now = [] { return std::time(nullptr); };
  const worker::WorkerRoutes workerRoutes = worker::makeWorkerRoutes(collector);
  deps.workerStatus = workerRoutes.status;
  deps.workerTrigger = workerRoutes.trigger;
  deps.workerSafePull = workerRoutes.safePull;
  deps.workerInterval = workerRoutes.interval;
  deps.workerMode = workerRoutes.mode;
  deps.registerAgyRoutes = [](net::Router& r, host::CorsFn setCORS) { agy::registerLocalAgyPackingRoutes(r, setCORS); };
  // Self-update: the checker, the install task and both updater routes share one state.
  auto cloudHttp = net::makeSystemHttpClient();
  auto updateState = std::make_shared<update::UpdateState>();
  const update::UpdateTimings updateTimings;
  auto installer = std::make_shared<const update::InstallerConfig>(
      update::InstallerConfig::system(cloudHttp, std::string(kCloudBaseUrl)));
  deps.updaterApply = update::makeUpdaterApplyHandler(
      updateState, [=] { update::startInstallTask(updateState, installer, updateTimings); });
  deps.updaterStatus = update::makeUpdaterStatusHandler(updateState);
  host::registerRoutes(mux, std::move(deps));

  static net::HttpServer server(mux, host::localGateConfig(kLocalPort));
  std::thread([l = std::move(listener)]() mutable {
    std::string error = server.serve(l);
    util::logLine("Local server stopped: " + error);
  }).detach();
  // The HTTP client's libraries (libcurl with its TLS and some thirty others, several MB) are not
  // loaded here: the first cloud call loads them, so an instance that has not called out yet does
  // not carry them.

  util::logLine(util::format("Opening Brimvault WorkStation Desktop Window (%s)...\n", kLocalBaseUrl.data()));
  std::thread([] { host::openDesktopWindow(std::string(kLocalBaseUrl), host::WindowLauncher::system()); }).detach();

  // Step 14: the update checker, for the life of the process.
  update::CheckerConfig checker{cloudHttp, std::string(kCloudBaseUrl),
                                update::makeCheckRequest(platform::env("COMPUTERNAME"))};
  update::startUpdateChecker(std::move(checker), updateState, updateTimings);
}

}  // namespace

std::string debugLogPath() { return platform::joinPath(platform::tempDir(), "brimvault_client_debug.log"); }

int runStartup(const embed::EmbeddedFs& embedded, const StartupOptions& options) {
  preventSleep();  // the log is not open yet: this first line goes to standard error
  startKeepAwakeTask(options.timings.keepAwakeEvery);

  auto& logger = util::Logger::global();
  const bool logOpen = logger.openFile(debugLogPath());
  struct CloseLog {
    bool open;
    ~CloseLog() {
      if (open) util::Logger::global().closeFile();
    }
  } closeLog{logOpen};

  // Crash handler: a fault anywhere below is logged and reported, and the process ends normally.
  try {
    writeBanner();
    if (options.faultInjection) options.faultInjection();

    auto listener = bindLocalAddress(options.timings);
    if (!listener) {
      util::logLine(util::format("Brimvault 포트 %s가 사용 중입니다. 기존 창을 활성화합니다.\n", kLocalPortText.data()));
      focusExistingWindow();
      return 0;
    }
    // Step 7: leftovers of an earlier self-update, in the temporary folder and beside the executable.
    update::cleanupOldBinary(platform::tempDir(), platform::executablePath());
    startServices(std::move(*listener), embedded, options);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } catch (const std::exception& e) {
    const std::string stack = platform::stackTrace();
    util::logLine(util::format("[FATAL PANIC RECOVERED] %s\n%s\n", e.what(), stack.c_str()));
    reportCrash(e.what(), stack);
  } catch (...) {
    const std::string stack = platform::stackTrace();
    util::logLine(util::format("[FATAL PANIC RECOVERED] %s\n%s\n", "unknown fault", stack.c_str()));
    reportCrash("unknown fault", stack);
  }
  return 0;
}

}  // namespace app
