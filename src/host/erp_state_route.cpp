/*
 * Keeps the front end's state document in one file and answers the page's reads and saves. serve
 * holds the state lock for the whole request, so reads, saves and backups never interleave. Before
 * each save, keepUnreadableDocument reads the stored file again through readStored. A missing file
 * or a JSON object lets the save go ahead, and a file that cannot be read refuses it. Any other
 * content is first copied to a file named by backupPathFor. isJsonObjectDocument also judges the
 * state file in the support facts.
 */
#include "host/erp_state_route.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "log/logger.h"
#include "net/clean_path.h"
#include "net/local_answers.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "util/strings.h"
#include "util/time_format.h"

namespace host {

std::string chooseStateDir(const std::string& appData, const std::string& tempDir) {
  if (!appData.empty()) {
    // A relative APPDATA such as "." cleans down to the bare "Brimvault" in the current folder, so
    // it is rejected in favour of the temporary folder.
    std::string joined = net::cleanSegments(platform::joinPath(appData, "Brimvault"));
    if (joined != "Brimvault") return joined;
  }
  return platform::joinPath(tempDir, "Brimvault");
}

bool isJsonObjectDocument(std::string_view bytes) {
  // Checking for a leading '{' rejects JSON arrays, numbers and strings that the full parse would
  // accept. Empty or all-blank input is rejected as well.
  const auto first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || bytes[first] != '{') return false;
  return nlohmann::json::accept(bytes);
}

std::string backupPathFor(const std::string& stateFile, std::time_t now,
                          const std::function<bool(const std::string&)>& taken) {
  const std::tm t = util::localTime(now);
  // tm_year counts from 1900 and tm_mon from 0, so year 126 with month 11 prints as "2026" and
  // "12".
  const std::string stem = stateFile + util::format(".unreadable-%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900,
                                                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string candidate = stem + ".bak";
  // The first try is ".bak", then "-2.bak", "-3.bak" and so on, until `taken` says the name is
  // free.
  for (int n = 2; taken(candidate); ++n) candidate = stem + util::format("-%d.bak", n);
  return candidate;
}

StoredState ErpStateRoute::readStored() const {
  // Missing is decided by fileKind first, so a file that exists but fails to read is Unreadable,
  // not Missing.
  if (platform::fileKind(stateFile_) == platform::FileKind::Missing) return {StoredState::Kind::Missing, {}};
  auto content = platform::readFile(stateFile_);
  if (!content) return {StoredState::Kind::Unreadable, {}};
  // An empty file reads as {} to the page and needs no backup before a save.
  if (content->empty()) return {StoredState::Kind::Missing, {}};
  return {StoredState::Kind::Present, std::move(*content)};
}

void ErpStateRoute::serve(net::Exchange& ex) {
  net::Response resp;
  resp.headers.set("Content-Type", "application/json");
  // The lock also covers the body read, so each request runs alone from its first read to its
  // answer.
  std::lock_guard lock(stateMu_);
  if (ex.request().method == "POST") {
    // A body over kMaxStateBytes sets tooLarge and nothing is written.
    auto [body, tooLarge] = ex.readBodyUpTo(kMaxStateBytes);
    if (tooLarge) {
      logging::logLine(util::format("[ERP State] 상태 저장이 너무 큽니다 (최대 %llu바이트): 저장하지 않았습니다",
                                    static_cast<unsigned long long>(kMaxStateBytes)));
      net::writeError(resp, 413, "{\"error\":\"too large\"}");
      ex.respond(std::move(resp));
      return;
    }
    if (!body) {
      net::writeError(resp, 400, "{\"error\":\"read error\"}");
      ex.respond(std::move(resp));
      return;
    }
    // The stored file is checked only after the whole body is in. A refused or failed upload
    // therefore leaves both the file and any backup untouched.
    if (auto refusal = keepUnreadableDocument()) {
      net::writeError(resp, 500, *refusal);
      ex.respond(std::move(resp));
      return;
    }
    // Replaced through a temporary file and a rename, so a crash mid-save keeps the previous document.
    if (auto error = platform::replaceFile(stateFile_, *body, kStateFileMode)) {
      logging::logLine("[ERP State] 상태 파일 저장 실패: " + *error);
      net::writeError(resp, 500, "{\"error\":\"write error\"}");
      ex.respond(std::move(resp));
      return;
    }
    resp.body = "{\"success\":true}";
    ex.respond(std::move(resp));
    return;
  }
  StoredState stored = readStored();
  if (stored.kind == StoredState::Kind::Unreadable) {
    // Not the same as "no document yet": the page must not start from its defaults and save them
    // over a document it could not see.
    logging::logLine("[ERP State] 상태 파일을 읽을 수 없습니다: " + stateFile_);
    net::writeError(resp, 500, "{\"error\":\"unreadable\"}");
    ex.respond(std::move(resp));
    return;
  }
  // A missing or empty document answers "{}", so the page starts from its defaults.
  resp.body = stored.kind == StoredState::Kind::Present ? std::move(stored.bytes) : std::string("{}");
  ex.respond(std::move(resp));
}

std::optional<std::string> ErpStateRoute::keepUnreadableDocument() const {
  const StoredState stored = readStored();
  if (stored.kind == StoredState::Kind::Missing) return std::nullopt;
  if (stored.kind == StoredState::Kind::Unreadable) {
    logging::logLine("[ERP State] 읽을 수 없는 상태 파일 위에는 저장하지 않습니다: " + stateFile_);
    return std::string("{\"error\":\"unreadable\"}");
  }
  // A valid object needs no backup, and the save replaces it directly.
  if (isJsonObjectDocument(stored.bytes)) return std::nullopt;
  // Truncated or not JSON: the page could not use it, but it may hold the only copy of accounts
  // and memos, so it is kept beside the file before anything replaces it.
  const std::string backup = backupPathFor(stateFile_, std::time(nullptr), [](const std::string& path) {
    // Any existing kind of entry, a folder among them, makes a name taken.
    return platform::fileKind(path) != platform::FileKind::Missing;
  });
  // The backup holds the same accounts, so it gets the same 0600 mode. If it cannot be written,
  // the save is refused, so the only copy is not overwritten.
  if (auto error = platform::writeFile(backup, stored.bytes, kStateFileMode)) {
    logging::logLine("[ERP State] 상태 파일 백업 실패: " + *error);
    return std::string("{\"error\":\"backup error\"}");
  }
  logging::logLine("[ERP State] 읽을 수 없던 상태 파일을 백업했습니다: " + backup);
  // Once the backup is written, the save goes ahead and replaces the original file.
  return std::nullopt;
}

}  // namespace host
