// A raw request stream, as a client would send it, through the local server's own connection code:
// the HTTP parser, the framing checks, the request gates (Host, Origin, Content-Length together with
// Transfer-Encoding), the clean-path and subtree redirects of the router, and the product's route
// table. The connection runs over an in-process socket pair; no port is opened. The cloud proxy
// and the sheet-analysis tool are stand-ins that make no call; everything else is the real route.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "agy/packing_routes.h"
#include "fuzz/fuzz_input.h"
#include "host/erp_state_route.h"
#include "host/routes.h"
#include "net/local_answers.h"
#include "net/server_connection.h"
#include "platform/socket.h"
#include "worker/control_routes.h"
#include "worker/mall_collector_worker.h"

namespace {

namespace fs = std::filesystem;

constexpr embed::EmbeddedFile kUi[] = {
    {"ui/index.html", "<!doctype html><html><head><script type=\"module\" src=\"app.js\"></script></head></html>\n"},
    {"ui/app.js", "export const ready = true;\n"},
    {"ui/app.css", "body { margin: 0; }\n"},
    {"ui/fonts/a.woff2", "wOF2\x00\x01"},
};

struct Server {
  net::Router router;
  net::GateConfig gates = host::localGateConfig(18583);
  std::shared_ptr<worker::MallCollectorWorker> worker;
  fs::path stateDir;

  Server() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    stateDir = base / ("brimvault-fuzz-request-" + std::to_string(::getpid()));
    fs::create_directories(stateDir);

    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    worker = std::make_shared<worker::MallCollectorWorker>(std::move(o));  // never started
    const auto workerRoutes = worker::makeWorkerRoutes(worker);

    host::RouteDeps deps;
    deps.ui = *embed::EmbeddedFs(std::span<const embed::EmbeddedFile>(kUi)).sub("ui");
    deps.apiProxy = [](net::Exchange& ex) {
      // Stands in for the cloud: takes the body as the proxy would and answers.
      auto body = ex.readBodyUpTo(1 << 20);
      net::Response resp;
      resp.status = body.bytes ? 200 : 413;
      resp.body = std::to_string(body.bytes ? body.bytes->size() : 0);
      ex.respond(std::move(resp));
    };
    deps.erpState = std::make_shared<host::ErpStateRoute>((stateDir / "erp-state.json").string());
    deps.hostName = [] { return std::string("FUZZ-PC"); };
    deps.now = [] { return std::time_t{1765000000}; };
    deps.workerStatus = workerRoutes.status;
    deps.workerTrigger = workerRoutes.trigger;
    deps.workerSafePull = workerRoutes.safePull;
    deps.workerInterval = workerRoutes.interval;
    deps.workerMode = workerRoutes.mode;
    deps.registerAgyRoutes = [](net::Router& mux, host::CorsFn cors) {
      agy::AgyTools tools;
      tools.find = [] { return std::string("/opt/agy/agy"); };
      tools.version = [](const std::string&) { return std::string("1.0.0"); };
      tools.analyze = [](const std::string&, const agy::SampleRows&)
          -> std::variant<agy::LocalPackingColumnMapping, std::string> { return agy::LocalPackingColumnMapping{}; };
      agy::registerLocalAgyPackingRoutes(mux, cors, tools);
    };
    host::registerRoutes(router, std::move(deps));
  }
};

Server& server() {
  static Server* s = [] {
    auto* made = new Server();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(server().stateDir, ec);
    });
    return made;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& s = server();
  // Each input starts from no state file, so saves of earlier inputs (and their backups) do not pile up.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(s.stateDir, ec)) fs::remove(entry.path(), ec);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  platform::Socket client(fds[1]);
  // The whole request goes in, then the client's half-close, so the server reads to its end; the
  // answers are read as they come, so neither side waits on a full socket buffer.
  std::thread writer([&] {
    (void)client.writeAll(fuzzing::asView(data, size));
    client.shutdownWrite();
  });
  std::string answer;
  std::thread reader([&] {
    char buf[16384];
    for (;;) {
      const auto n = client.readSome(buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
    }
  });
  {
    net::Connection conn(platform::Socket(fds[0]), s.router, s.gates);
    conn.run();
  }  // closes the server's end: the reader sees the end of the answers
  writer.join();
  reader.join();
  // Whatever came in, what goes out is a sequence of HTTP/1.1 answers.
  if (!answer.empty()) FUZZ_CHECK(answer.rfind("HTTP/1.1 ", 0) == 0);
  return 0;
}
