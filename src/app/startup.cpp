#include "app/startup.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "agy/packing_routes.h"
#include "app/build_config.h"
#include "app/support_sources.h"
#include "host/desktop_window.h"
#include "host/erp_state_route.h"
#include "host/routes.h"
#include "host/support_bundle_route.h"
#include "log/logger.h"
#include "mall/keys/key_store.h"
#include "net/client/http_client.h"
#include "net/http_server.h"
#include "net/proxy/reverse_proxy.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/socket.h"
#include "telemetry/telemetry.h"
#include "update/installer.h"
#include "update/update_checker.h"
#include "update/updater_routes.h"
#include "util/strings.h"
#include "worker/control_routes.h"
#include "worker/live_selection.h"
#include "worker/mall_collector_worker.h"

namespace app {

namespace {

void preventSleep() {
  if (platform::keepSystemAwake() != 0) {
    logging::logLine("[PowerManagement] Windows 절전 모드 자동 차단(24/7/365 무중단 상시 가동 모드) 적용 완료");
  }
}

void startKeepAwakeTask(std::chrono::seconds every) {
  try {
    std::thread([every] {
      for (;;) {
        std::this_thread::sleep_for(every);
        preventSleep();
      }
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: the request made at start holds for this thread, only the renewals are
    // lost. The program runs on.
    logging::logLine(std::string("[PowerManagement] keep-awake task could not start: ") + e.what());
  }
}

void writeBanner() {
  const std::string rule(65, '=');
  logging::logLine(rule);
  logging::logLine(util::format("   Brimvault Windows WorkStation Client v%s (%s/%s)\n", kProgramVersion.data(),
                                kPlatformOs.data(), kPlatformArch.data()));
  logging::logLine("   직원 출근 업무 및 바코드 송장 처리 데스크탑 시스템");
  logging::logLine(rule);
}

// Whether what holds the local port answers the version route as this program does. Used where no
// single-instance lock tells a running instance of ours from another program on the port; at most
// about 1.5 s when the holder takes the connection and never answers.
bool localPortAnswersAsUs() {
  platform::Socket s = platform::connectTcp(kLocalHost, kLocalPort);
  if (!s.valid()) return false;
  const std::string host = util::format("%s:%s", kLocalHost.data(), kLocalPortText.data());
  if (!s.writeAll("GET /api/local/version HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n")) return false;
  std::string answer;
  char buf[2048];
  while (answer.size() < 16384 && s.waitReadable(1500)) {
    const std::ptrdiff_t n = s.readSome(buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  const std::string os = util::format("\"os\":\"%s/%s\"", kPlatformOs.data(), kPlatformArch.data());
  return util::startsWith(answer, "HTTP/1.1 200") && answer.find(os) != std::string::npos &&
         answer.find("\"version\":\"") != std::string::npos;
}

struct BindOutcome {
  std::optional<platform::Listener> listener;
  // Another instance of this program holds the port: its single-instance lock is held in this
  // session, or (where there is no lock) the port answers as this program does.
  bool heldByOurInstance = false;
  std::string error;  // the last attempt's
};

// The bind attempts, each logged when it fails. Where the single-instance lock exists it decides:
// while another instance holds it the attempts end after the usual count, and once this process
// holds it the bind is retried for up to `lockedBindFor`, since Windows refuses an exclusive bind
// while connections that a predecessor accepted (the page's keep-alive ones) linger after it ended.
BindOutcome bindLocalAddress(const StartupTimings& t) {
  BindOutcome out;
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
      out.listener = std::move(l);
      return out;
    }
    logging::logLine(util::format("[Port Binding] 시도 %d: 포트 %s 바인딩 대기 중... (%s)\n", attempt,
                                  kLocalPortText.data(), error.c_str()));
    out.error = error;
    std::this_thread::sleep_for(t.bindPause);
  }
  out.heldByOurInstance = claim == platform::InstanceClaim::HeldElsewhere ||
                          (claim == platform::InstanceClaim::NotUsed && localPortAnswersAsUs());
  return out;
}

// A start that cannot go on says why in the log and, on Windows, in a message box: the program has
// no console, and without a word from it the user would only see that no window came.
void reportStartFailure(const std::string& reason) {
  logging::logLine("Brimvault WorkStation을 시작하지 못했습니다: " + reason);
  platform::showStartFailure("Brimvault WorkStation", "Brimvault WorkStation을 시작하지 못했습니다.\n\n" + reason);
}

// The crash report of a fault in the main task; waited for (the report's own limit bounds it).
void reportCrash(const std::string& fault, const std::string& stack) {
  telemetry::reportTelemetry(telemetry::TelemetryTarget::system(net::makeSystemHttpClient(), std::string(kCloudBaseUrl)),
                             "CRASH", "FATAL_PANIC", "Go Workstation Panic: " + fault, stack);
}

// True when a window of the running instance was found (and brought to the front).
bool focusExistingWindow() {
  for (const char* title : kWindowTitles) {
    if (platform::focusWindowTitled(title)) return true;
  }
  return false;
}

bool appWindowOpen() {
  return std::any_of(std::begin(kWindowTitles), std::end(kWindowTitles),
                     [](const char* title) { return platform::windowTitledExists(title); });
}

// The accounts collected from the marketplaces themselves: those this PC holds keys for, through
// the build's marketplace URLs.
worker::LiveAccountResolver liveAccountsOf(std::shared_ptr<const mall::KeyStore> keys) {
  mall::live::LiveSettings settings;
  settings.coupangBaseUrl = std::string(app::kCoupangBaseUrl);
  settings.naverBaseUrl = std::string(app::kNaverBaseUrl);
  settings.elevenStreetBaseUrl = std::string(app::kElevenStreetBaseUrl);
  settings.http = net::makeSystemHttpClient();
  return worker::liveAccountsFrom(std::move(keys), worker::newLiveAdapters(settings));
}

// Steps after the bind; any fault thrown here reaches the crash handler.
void startServices(platform::Listener listener, const embed::EmbeddedFs& embedded, const StartupOptions& options) {
  // The state folder: the page's state file, the marketplace keys this PC holds, the orders not yet
  // handed to the cloud, where each live account's collection stands and the orders not yet confirmed
  // at their marketplace.
  const std::string stateDir = host::chooseStateDir(platform::appDataDir(), platform::tempDir());
  (void)platform::makeDirs(stateDir, host::kStateDirMode);
  const auto mallKeys =
      std::make_shared<mall::KeyStore>(platform::joinPath(stateDir, std::string(mall::kKeysFileName)));

  // The collector worker, running for the life of the process. Held through a pointer that
  // is never deleted, so no exit path destroys the worker and waits for its threads or a cycle.
  static const auto* const collectorHolder = new std::shared_ptr<worker::MallCollectorWorker>(
      worker::newMallCollectorWorker(std::string(kCloudBaseUrl), liveAccountsOf(mallKeys),
                                     platform::joinPath(stateDir, "pending_orders.jsonl"),
                                     platform::joinPath(stateDir, std::string(worker::kCursorFileName)),
                                     platform::joinPath(stateDir, "pending_confirms.jsonl")));
  const std::shared_ptr<worker::MallCollectorWorker> collector = *collectorHolder;
  collector->start();

  auto ui = embedded.sub("ui");
  if (!ui) {
    logging::logLine("Fatal: Failed to load embedded UI: open ui: file does not exist");
    reportStartFailure("프로그램의 화면 파일이 없습니다 (open ui: file does not exist). 프로그램을 다시 내려받아 설치하십시오.");
    std::_Exit(1);
  }

  // The route table and everything it serves live as long as the process.
  static net::Router mux;
  host::RouteDeps deps;
  deps.ui = std::move(*ui);
  deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse(std::string(kCloudBaseUrl)));
  deps.erpState = std::make_shared<host::ErpStateRoute>(platform::joinPath(stateDir, "workstation_erp_state.json"));
  deps.mallKeys = mallKeys;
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
  SupportSources support{stateDir, deps.erpState->stateFile(), debugLogPath(), mallKeys,
                         [collector] { return std::optional(collector->getStatus()); }, updateState,
                         [] { return platform::hostName(); }};
  deps.supportBundle = host::makeSupportBundleHandler([support] { return gatherSupportInputs(support); }, supportStamp);
  host::registerRoutes(mux, std::move(deps));

  try {
    // The server starts its poller thread as it is made, so its making is inside the try too.
    static net::HttpServer server(mux, host::localGateConfig(kLocalPort));
    std::thread([l = std::move(listener)]() mutable {
      runServingTask(server, l, [](int status) { std::_Exit(status); });
    }).detach();
  } catch (const std::system_error& e) {
    // No serving task means no server: ended like a server that stopped (the listener is closed).
    logging::logLine(std::string("Local server stopped: ") + e.what());
    std::_Exit(kServerStoppedExitStatus);
  }
  // The HTTP client's libraries (libcurl with its TLS and some thirty others, several MB) are not
  // loaded here: the first cloud call loads them, so an instance that has not called out yet does
  // not carry them.

  logging::logLine(util::format("Opening Brimvault WorkStation Desktop Window (%s)...\n", kLocalBaseUrl.data()));
  host::WindowLauncher launcher = host::WindowLauncher::system();
  launcher.windowOpen = appWindowOpen;
  try {
    std::thread([launcher] { host::openDesktopWindow(std::string(kLocalBaseUrl), launcher); }).detach();
  } catch (const std::system_error& e) {
    // Without a thread of its own the window is opened here: the update checker starts 300 ms later.
    logging::logLine(std::string("Desktop window task could not start: ") + e.what());
    host::openDesktopWindow(std::string(kLocalBaseUrl), launcher);
  }

  // The update checker, for the life of the process; it starts after the window thread.
  update::CheckerConfig checker{cloudHttp, std::string(kCloudBaseUrl),
                                update::makeCheckRequest(platform::env("COMPUTERNAME"))};
  update::startUpdateChecker(std::move(checker), updateState, updateTimings);
}

}  // namespace

void runServingTask(net::HttpServer& server, platform::Listener& listener, const std::function<void(int)>& exit) {
  const std::string error = server.serve(listener);
  logging::logLine("Local server stopped: " + error);
  logging::logLine(
      util::format("[Local Server] 서버 없이는 계속할 수 없어 프로그램을 종료합니다 (exit status %d). "
                   "다시 시작하면 서버가 다시 열립니다.",
                   kServerStoppedExitStatus));
  exit(kServerStoppedExitStatus);
}

std::string debugLogPath() { return platform::joinPath(platform::tempDir(), "brimvault_client_debug.log"); }

int runStartup(const embed::EmbeddedFs& embedded, const StartupOptions& options) {
  preventSleep();  // the log is not open yet: this first line goes to standard error
  startKeepAwakeTask(options.timings.keepAwakeEvery);

  auto& logger = logging::Logger::global();
  const bool logOpen = logger.openFile(debugLogPath());
  struct CloseLog {
    bool open;
    ~CloseLog() {
      if (open) logging::Logger::global().closeFile();
    }
  } closeLog{logOpen};

  // Crash handler: a fault anywhere below is logged and reported, and the process ends normally.
  try {
    writeBanner();
    if (options.faultInjection) options.faultInjection();

    auto bound = bindLocalAddress(options.timings);
    if (!bound.listener) {
      logging::logLine(
          util::format("Brimvault 포트 %s가 사용 중입니다. 기존 창을 활성화합니다.\n", kLocalPortText.data()));
      // Our own running instance (its window found, its lock held in this session, or its answer on
      // the port) makes this the ordinary second start; anything else on the port, a failed start.
      if (!focusExistingWindow() && !bound.heldByOurInstance) {
        reportStartFailure(util::format("포트 %s을(를) 다른 프로그램이나 이 PC의 다른 사용자 세션이 사용하고 있습니다. "
                                        "그 프로그램을 닫거나 다른 사용자가 로그아웃한 뒤 다시 시작하십시오. (%s)",
                                        kLocalPortText.data(), bound.error.c_str()));
      }
      return 0;
    }
    // Leftovers of an earlier self-update, in the temporary folder and beside the executable, go
    // before the services start and the updater could write there again.
    update::cleanupOldBinary(platform::tempDir(), platform::executablePath());
    startServices(std::move(*bound.listener), embedded, options);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } catch (const std::exception& e) {
    const std::string stack = platform::stackTrace();
    logging::logLine(util::format("[FATAL PANIC RECOVERED] %s\n%s\n", e.what(), stack.c_str()));
    reportCrash(e.what(), stack);
  } catch (...) {
    const std::string stack = platform::stackTrace();
    logging::logLine(util::format("[FATAL PANIC RECOVERED] %s\n%s\n", "unknown fault", stack.c_str()));
    reportCrash("unknown fault", stack);
  }
  return 0;
}

}  // namespace app
