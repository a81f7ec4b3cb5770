#include "host/routes.h"

#include <string>
#include <string_view>

#include "app/build_config.h"
#include "app/page_config.h"
#include "host/detail_preview_route.h"
#include "host/mall_keys_route.h"
#include "host/static_files.h"
#include "host/version_route.h"
#include "net/local_answers.h"

namespace host {

namespace {

// Routes whose subsystem is not part of this build yet answer plainly that they are unavailable.
net::Handler unavailable(bool cors) {
  return [cors](net::Exchange& ex) {
    net::Response resp;
    if (cors && net::setLocalBridgeCORS(resp, ex.request())) return ex.respond(std::move(resp));
    net::writeError(resp, 501, "{\"error\":\"not available in this version\"}");
    ex.respond(std::move(resp));
  };
}

// A build-setting URL as a CSP source: scheme, host and port only; anything that could end the
// directive or add a source of its own (blanks, ';', ',', quotes, a path) leaves it out.
std::string cspSource(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  const bool schemeOk = url.starts_with("https://") || url.starts_with("http://");
  const auto rest = url.substr(url.find("//") == std::string_view::npos ? 0 : url.find("//") + 2);
  if (!schemeOk || !net::isPlainAuthority(rest)) return {};
  std::string source(1, ' ');
  source += url;
  return source;
}

// The page may run only its own scripts, talk only to itself and the cloud (the direct route of its
// cloud calls), show images from itself, the image host and data: URLs, and never sit in a frame.
const std::string& pagePolicy() {
  static const std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'" +
      cspSource(app::kImageHostBaseUrl) + " data:; connect-src 'self'" + cspSource(app::kCloudBaseUrl) +
      "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
  return policy;
}

net::Response withPagePolicy(net::Response resp) {
  resp.headers.set("Content-Security-Policy", pagePolicy());
  return resp;
}

}  // namespace

void registerRoutes(net::Router& mux, RouteDeps deps) {
  auto ui = std::make_shared<embed::EmbeddedFs>(std::move(deps.ui));
  auto hostName = deps.hostName;
  auto now = deps.now;
  auto erpState = deps.erpState;

  auto either = [](net::Handler h, bool cors) { return h ? h : unavailable(cors); };

  mux.handle("/api/local/worker/status", either(deps.workerStatus, true));       // collector status
  mux.handle("/api/local/worker/trigger", either(deps.workerTrigger, true));     // start a cycle now
  mux.handle("/api/local/worker/safe-pull", either(deps.workerSafePull, true));  // test-mode cycle now
  mux.handle("/api/local/worker/interval", either(deps.workerInterval, true));   // set the cycle interval
  mux.handle("/api/local/worker/mode", either(deps.workerMode, false));          // set the run mode (no CORS)
  mux.handle("/api/local/version", [hostName](net::Exchange& ex) {               // program version
    ex.respond(handleVersion(ex.request(), hostName()));
  });
  if (deps.registerAgyRoutes) {  // sheet-analysis CLI presence and column analysis
    deps.registerAgyRoutes(mux, &net::setLocalBridgeCORS);
  } else {
    mux.handle("/api/local/packing/agy-status", unavailable(true));
    mux.handle("/api/local/packing/agy-analyze", unavailable(true));
  }
  mux.handle("/api/local/erp-state", [erpState](net::Exchange& ex) {  // front-end state file
    erpState->serve(ex);
  });
  mux.handle("/api/local/updater/apply", either(deps.updaterApply, false));   // start the self-update (no CORS)
  mux.handle("/api/local/updater/status", either(deps.updaterStatus, true));  // announced update and progress
  mux.handle("/api/local/detail-preview", [](net::Exchange& ex) {  // a detail page in the preview frame
    static const std::string policy = detailPreviewPolicy(cspSource(app::kImageHostBaseUrl));
    if (ex.request().method != "POST") return ex.respond(handleDetailPreview(ex.request(), std::nullopt, policy));
    auto [body, tooLarge] = ex.readBodyUpTo(kMaxPreviewFormBytes);
    ex.respond(handleDetailPreview(ex.request(), body, policy));
  });
  mux.handle("/api/local/mall-keys",  // marketplace keys of this workstation, never forwarded
             deps.mallKeys ? makeMallKeysHandler(deps.mallKeys) : unavailable(false));
  mux.handle("/api/local/support-bundle", either(deps.supportBundle, false));  // the file for support, never forwarded
  mux.handle("/api/", deps.apiProxy);           // everything else under /api/: the cloud
  mux.handle("/ui/", [ui](net::Exchange& ex) {  // static front-end files
    ex.respond(withPagePolicy(net::serveStaticFiles(ex.request(), *ui)));
  });
  mux.handle("/", [ui, now](net::Exchange& ex) {  // the page, for every other path
    ex.respond(withPagePolicy(net::servePage(ex.request(), *ui, now())));
  });
}

net::GateConfig localGateConfig(std::uint16_t port, std::string_view cloudBaseUrl) {
  net::GateConfig config;
  config.port = port;
  config.cloudOrigin = net::originOfUrl(cloudBaseUrl);
  config.ownOriginPaths = {"/api/local/updater/apply", "/api/local/worker/mode", "/api/local/mall-keys",
                           "/api/local/support-bundle"};
  config.ownOriginPostPaths = {"/api/local/erp-state", "/api/local/detail-preview"};
  config.bridgePaths = {"/api/local/worker/trigger", "/api/local/worker/safe-pull", "/api/local/worker/interval",
                        "/api/local/packing/agy-analyze"};
  return config;
}

}  // namespace host
