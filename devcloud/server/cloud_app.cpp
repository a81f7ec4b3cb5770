/*
 * Serves the cloud's routes through the router. registerRoutes gathers every area's route rows,
 * groups them by path, and installs one PathHandler per path plus a JSON 404 for anything else. A
 * PathHandler first lets a planted test fault answer, delay or drop the request. It then answers
 * preflights, picks the row by method, reads the body, checks the bearer token against the route's
 * Access, waits for the seed gate where needed, and runs the handler. Every answer gets CORS
 * headers only for page origins, and one request-log line when a log is configured.
 */
#include "devcloud/server/cloud_app.h"

#include <chrono>
#include <map>
#include <thread>

#include "devcloud/auth/auth.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Paths under this prefix never take a planted fault, so the control routes that plant and clear
// faults keep answering normally even when a fault names their own path.
constexpr std::string_view kTestControlPrefix = "/__devcloud/";
constexpr std::string_view kAllowedHeaders = "Content-Type, Authorization, X-Orbex-Mode";

void setCors(net::Response& resp, const net::Request& req) {
  const auto* origin = req.headers.find("Origin");
  if (!origin || !isPageOrigin(*origin)) return;
  resp.headers.set("Access-Control-Allow-Origin", *origin);
  resp.headers.set("Vary", "Origin");
}

// Lists each row's method with OPTIONS last: GET and POST rows give "GET, POST, OPTIONS". A method
// present in two rows is listed twice.
std::string allowedMethods(const std::vector<Route>& routes) {
  std::string out;
  for (const auto& r : routes) out.append(r.method).append(", ");
  return out + "OPTIONS";
}

// Every route of one path: the fault check, the preflight, the method, the credential, the handler.
class PathHandler {
 public:
  PathHandler(Services& s, std::vector<Route> routes, bool waitsForSeed)
      : s_(s), routes_(std::move(routes)), waitsForSeed_(waitsForSeed) {}

  void operator()(net::Exchange& ex) const {
    const net::Request& req = ex.request();
    if (!util::startsWith(req.path, kTestControlPrefix)) {
      if (auto fault = s_.faults.take(req.method, req.path)) {
        if (applyFault(ex, *fault)) return;
      }
    }
    net::Response resp = answer(ex);
    setCors(resp, req);
    log(req, resp.status);
    ex.respond(std::move(resp));
  }

 private:
  // True when the fault has answered (or dropped) the request.
  bool applyFault(net::Exchange& ex, const Fault& fault) const {
    // The delay comes first, so a fault can delay and then drop, delay and then answer with its
    // status, or, with status 0 and no drop, only delay a normal answer.
    if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.drop) {
      log(ex.request(), 0);
      ex.abort();
      return true;
    }
    if (fault.status == 0) return false;
    net::Response resp;
    if (fault.body.empty()) {
      resp = errorAnswer(fault.status, "injected fault");
    } else {
      resp.status = fault.status;
      resp.headers.set("Content-Type", "text/plain; charset=utf-8");
      resp.body = fault.body;
    }
    setCors(resp, ex.request());
    log(ex.request(), resp.status);
    ex.respond(std::move(resp));
    return true;
  }

  net::Response answer(net::Exchange& ex) const {
    const net::Request& req = ex.request();
    if (req.method == "OPTIONS") return preflight(req);
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    const Route* route = nullptr;
    // There is no break, so when two rows share a method the last one wins.
    for (const auto& r : routes_) {
      if (r.method == method) route = &r;
    }
    if (!route) {
      auto resp = errorAnswer(405, "허용되지 않은 메서드입니다.");
      resp.headers.set("Allow", allowedMethods(routes_));
      return resp;
    }
    Call call{req, {}, std::nullopt, req.headers.get("X-Orbex-Mode")};
    if (method != "GET") {
      auto body = ex.readBody();
      if (!body) return errorAnswer(400, "요청 본문을 읽을 수 없습니다.");
      call.body = std::move(*body);
    }
    try {
      // The credential is checked before the seed gate, so a caller without a valid token is
      // refused at once instead of waiting for the seed.
      if (route->access != Access::Open) {
        call.user = userForAuthorization(s_.db, req.headers.get("Authorization"), s_.now());
        if (!call.user) return errorAnswer(401, "로그인이 필요합니다. (Bearer 토큰이 없거나 만료되었습니다)");
        if (route->access == Access::Admin && !call.user->isAdmin()) {
          return errorAnswer(403, "최고관리자만 할 수 있는 작업입니다.");
        }
      }
      if (waitsForSeed_) s_.config.seedGate->wait();
      return route->fn(s_, call);
    } catch (const std::exception& e) {
      // A broken database or a fault of ours: the caller gets a 500, the developer the reason.
      if (s_.config.requestLog) s_.config.requestLog(util::format("fault in %s %s: %s", req.method.c_str(), req.path.c_str(), e.what()));
      return errorAnswer(500, "서버 내부 오류");
    }
  }

  net::Response preflight(const net::Request& req) const {
    net::Response resp;
    resp.status = 204;
    const auto* origin = req.headers.find("Origin");
    if (origin && isPageOrigin(*origin)) {
      resp.headers.set("Access-Control-Allow-Methods", allowedMethods(routes_));
      resp.headers.set("Access-Control-Allow-Headers", std::string(kAllowedHeaders));
      resp.headers.set("Access-Control-Max-Age", "600");
    }
    return resp;
  }

  void log(const net::Request& req, int status) const {
    if (!s_.config.requestLog) return;
    // Status 0 marks a request that a fault dropped without an answer.
    const std::string shown = status == 0 ? "dropped" : std::to_string(status);
    s_.config.requestLog(util::format("%s %s %s", req.method.c_str(), req.target.c_str(), shown.c_str()));
  }

  Services& s_;
  std::vector<Route> routes_;
  bool waitsForSeed_;
};

}  // namespace

// Compares the whole Origin text with two fixed origins; any other scheme, host or port gets no
// CORS headers.
bool isPageOrigin(std::string_view origin) {
  return origin == "http://127.0.0.1:18583" || origin == "http://localhost:18583";
}

CloudApp::CloudApp(Db& db, CloudConfig config) : services_(db, std::move(config)) {}

void CloudApp::registerRoutes(net::Router& router) {
  std::vector<Route> all;
  for (auto area : {authRoutes(), hostRoutes(), collectorUploadRoutes(), stockPushRoutes(), orderRoutes(),
                    productRoutes(), erpProductRoutes(), salesRoutes(), stockRoutes(), designRoutes(), imageRoutes(),
                    settingsRoutes(), packingRoutes()}) {
    all.insert(all.end(), area.begin(), area.end());
  }
  if (services_.config.testControl) {
    auto routes = testControlRoutes();
    all.insert(all.end(), routes.begin(), routes.end());
  }
  // One handler per path, in the order the areas list them.
  std::vector<std::string> paths;
  // Rows of one path from different areas end up in one list, so a GET in one area and a POST in
  // another share a handler.
  std::map<std::string, std::vector<Route>> byPath;
  for (const auto& r : all) {
    auto [at, added] = byPath.try_emplace(std::string(r.path));
    if (added) paths.push_back(at->first);
    at->second.push_back(r);
  }
  // The login reads only the accounts, which are written before the server answers; every other
  // route waits until the seed data of this start is whole.
  for (const auto& path : paths) {
    // Each path occurs once in paths, so moving its rows out of byPath leaves nothing that is read
    // again.
    router.handle(path, PathHandler(services_, std::move(byPath[path]), path != kLoginPath));
  }
  // Everything else: a JSON 404 that the page can read across origins.
  router.handle("/", [this](net::Exchange& ex) {
    // An unknown path's preflight gets an empty 204 with no method or header lists; any other
    // method gets the JSON 404.
    net::Response resp = ex.request().method == "OPTIONS" ? net::Response{204, {}, {}}
                                                          : errorAnswer(404, "존재하지 않는 API 경로입니다.");
    setCors(resp, ex.request());
    if (services_.config.requestLog) {
      services_.config.requestLog(
          util::format("%s %s %d", ex.request().method.c_str(), ex.request().target.c_str(), resp.status));
    }
    ex.respond(std::move(resp));
  });
}

net::GateConfig CloudApp::gateConfig() {
  net::GateConfig config;
  // Turns off only the Host check; the other gate settings keep their defaults.
  config.requireLocalHost = false;
  return config;
}

std::string Services::withImageHost(std::string_view stored) const {
  constexpr std::string_view token = "{{IMG}}";
  const std::string& host = config.publicBaseUrl;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto at = stored.find(token, pos);
    // When no token is left, npos copies the rest of the text and the next line ends the loop.
    out.append(stored.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) return out;
    out += host;
    pos = at + token.size();
  }
}

}  // namespace devcloud
