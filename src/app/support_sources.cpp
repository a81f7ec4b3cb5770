/*
 * Gathers the support bundle's inputs in one pass: build and program facts, the worker and updater
 * snapshots when their sources are set, the key store's accounts, facts on each state file, and
 * the debug log's text. gatherSupportInputs fills one SupportInputs step by step. factsOf,
 * baseName and dirName turn each path into a folder and a name, and addKeys lists the key store.
 * The key store is listed before the key file's facts are taken, because that file's judge reads
 * the error addKeys recorded.
 */
#include "app/support_sources.h"

#include <variant>

#include "app/build_config.h"
#include "app/page_config.h"
#include "host/erp_state_route.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support/os_text.h"
#include "update/signer_pin.h"
#include "util/strings.h"
#include "util/time_format.h"
#include "worker/collect_cursor.h"

namespace app {

namespace {

// A file's size and, where `judge` is given, whether its content is usable. Read whole: the files
// of the state folder are small but for the state document, whose limit keeps it bounded.
support::FileFacts factsOf(const std::string& dir, const std::string& name,
                           const std::function<bool(const std::string&)>& judge = {}) {
  support::FileFacts f;
  f.name = name;
  // The file is read whole, and a failed read is not an error here. It only leaves `bytes` at
  // zero.
  const auto content = platform::readFile(platform::joinPath(dir, name));
  // A file that exists but cannot be read still counts as present, so the bundle can tell "absent"
  // apart from "there but unreadable".
  f.present = content.has_value() || platform::pathExists(platform::joinPath(dir, name));
  if (content) f.bytes = content->size();
  // Without a judge, or for an absent file, `readable` keeps its default. A present file judged
  // while unread is not readable.
  if (judge && f.present) f.readable = content && judge(*content);
  return f;
}

std::string baseName(const std::string& path) {
  // Both separators split the path, so Windows and slash paths behave the same: "a/b\\c.log" gives
  // "c.log".
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  // A bare name has no folder part, so it is looked for in the current folder ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void addKeys(support::SupportInputs& in, const mall::KeyStore& keys) {
  auto listed = keys.list();
  // On a listing failure only the error detail is kept. No accounts and no secret values are
  // added.
  if (auto* error = std::get_if<mall::KeyStoreError>(&listed)) {
    in.keyStoreError = error->detail;
    return;
  }
  for (const auto& k : std::get<std::vector<mall::MallKeys>>(listed)) {
    in.keyAccounts.push_back({k.marketplace, k.mName});
    // Every non-empty credential field of every account is collected into `secrets`. Empty fields
    // are skipped.
    for (const auto* value : {&k.vendorId, &k.accessKey, &k.secretKey, &k.clientId, &k.clientSecret, &k.accountId,
                              &k.apiKey}) {
      if (!value->empty()) in.secrets.push_back(*value);
    }
  }
}

}  // namespace

support::SupportInputs gatherSupportInputs(const SupportSources& s) {
  support::SupportInputs in;
  const std::tm now = util::localTimeNow();
  in.generatedAt = util::formatWireTime(now);
  in.version = std::string(kProgramVersion);
  in.platform = std::string(kPlatformText);
  in.osText = support::osText();
  // Without a host-name source the field is the empty string.
  in.hostName = s.hostName ? s.hostName() : "";
  in.stateDir = s.stateDir;
  in.buildSettings = {
      {"BRIMVAULT_CLOUD_BASE_URL", std::string(kCloudBaseUrl)},
      {"BRIMVAULT_IMAGE_HOST_BASE_URL", std::string(kImageHostBaseUrl)},
      {"BRIMVAULT_COUPANG_BASE_URL", std::string(kCoupangBaseUrl)},
      {"BRIMVAULT_NAVER_BASE_URL", std::string(kNaverBaseUrl)},
      {"BRIMVAULT_11ST_BASE_URL", std::string(kElevenStreetBaseUrl)},
  };
  // The build counts as signed when at least one pinned signer is compiled in.
  in.signedBuild = !update::kPinnedSigners.empty();
  if (s.workerStatus) in.worker = s.workerStatus();
  if (s.update) in.update = s.update->snapshot();
  if (s.keys) addKeys(in, *s.keys);

  // With no state file path set, its folder falls back to the state folder.
  const std::string stateFileDir = s.stateFile.empty() ? s.stateDir : dirName(s.stateFile);
  in.files.push_back(factsOf(stateFileDir, baseName(s.stateFile),
                             [](const std::string& bytes) { return host::isJsonObjectDocument(bytes); }));
  if (s.keys) {
    // The judge captures `in` by reference and relies on addKeys having run above. The key file
    // counts as readable only when listing the store succeeded.
    in.files.push_back(factsOf(dirName(s.keys->file()), baseName(s.keys->file()),
                               [&](const std::string&) { return in.keyStoreError.empty(); }));
  }
  // These three files get no judge, so only their presence and size are reported.
  for (const std::string& name : {std::string("pending_orders.jsonl"), std::string("pending_confirms.jsonl"),
                                  std::string(worker::kCursorFileName)}) {
    in.files.push_back(factsOf(s.stateDir, name));
  }
  in.files.push_back(factsOf(dirName(s.debugLog), baseName(s.debugLog)));
  // The rotated log is looked for in the same folder as the debug log, under the name
  // rotatedLogPath gives.
  in.files.push_back(factsOf(dirName(s.debugLog), baseName(logging::rotatedLogPath(s.debugLog))));

  // The log is read again here for its text, apart from the facts above. When that read fails,
  // only the path is kept, in debugLogError.
  if (auto log = platform::readFile(s.debugLog)) {
    in.debugLog = std::move(*log);
  } else {
    in.debugLogError = s.debugLog;
  }
  return in;
}

std::string supportStamp() {
  const std::tm t = util::localTimeNow();
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. Year 126 with month 11 prints
  // as "2026" and "12".
  return util::format("%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec);
}

}  // namespace app
