#include "host/erp_state_route.h"

#include "net/clean_path.h"
#include "net/local_answers.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "util/logger.h"

namespace host {

std::string chooseStateDir(const std::string& appData, const std::string& tempDir) {
  if (!appData.empty()) {
    std::string joined = net::cleanSegments(platform::joinPath(appData, "Brimvault"));
    if (joined != "Brimvault") return joined;
  }
  return platform::joinPath(tempDir, "Brimvault");
}

void ErpStateRoute::serve(net::Exchange& ex) {
  net::Response resp;
  resp.headers.set("Content-Type", "application/json");
  std::lock_guard lock(stateMu_);
  if (ex.request().method == "POST") {
    auto body = ex.readBody();
    if (!body) {
      net::writeError(resp, 400, "{\"error\":\"read error\"}");
      ex.respond(std::move(resp));
      return;
    }
    // Replaced through a temporary file and a rename, so a crash mid-save keeps the previous document.
    if (auto error = platform::replaceFile(stateFile_, *body, 0644)) {
      util::logLine("[ERP State] 상태 파일 저장 실패: " + *error);
      net::writeError(resp, 500, "{\"error\":\"write error\"}");
      ex.respond(std::move(resp));
      return;
    }
    resp.body = "{\"success\":true}";
    ex.respond(std::move(resp));
    return;
  }
  auto content = platform::readFile(stateFile_);
  resp.body = (content && !content->empty()) ? std::move(*content) : std::string("{}");
  ex.respond(std::move(resp));
}

}  // namespace host
