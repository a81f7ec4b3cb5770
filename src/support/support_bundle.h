// The support bundle: one text file a staff member saves from the page and hands to support. It is
// assembled here from values the route gathered, so what may appear in it is decided in one place
// that tests can read without files or sockets.
//
// What never appears: passwords, tokens, cookies, marketplace keys, the state file's content. The
// bundle carries facts about those (sizes, whether a file reads, which accounts hold keys) and the
// log tails, which pass through `redactLine` first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/update_state.h"
#include "worker/worker_status.h"

namespace support {

inline constexpr std::size_t kDebugLogLines = 500;
// Updater lines are looked up in the whole log as read, so the last attempt shows even when more
// than the tail's lines have been written since.
inline constexpr std::size_t kUpdaterLines = 20;
inline constexpr std::string_view kRedacted = "[가림]";

// A file in the state or temporary folder, as the route found it.
struct FileFacts {
  std::string name;  // the file's name, shown as is
  bool present = false;
  std::uint64_t bytes = 0;
  // Whether its content could be used: for the state file, a JSON object; for the keys file, the
  // store's own reading. nullopt when the route does not judge this file.
  std::optional<bool> readable;
};

// A marketplace account this PC holds keys for; no key field comes along.
struct StoredKeyAccount {
  std::string marketplace;
  std::string mName;
};

struct SupportInputs {
  std::string generatedAt;  // local time of the request
  std::string version;
  std::string platform;  // "windows/amd64"
  std::string osText;    // the OS's own name and version, "" when unread
  std::string hostName;
  std::string stateDir;
  // Build settings by name; only the scheme, host and port of a URL appear.
  std::vector<std::pair<std::string, std::string>> buildSettings;
  bool signedBuild = false;  // updates must carry a pinned signature
  std::optional<worker::WorkerStatus> worker;  // nullopt: no collector in this process
  std::optional<update::UpdateSnapshot> update;
  std::vector<FileFacts> files;
  std::vector<StoredKeyAccount> keyAccounts;
  std::string keyStoreError;  // why the keys file could not be listed; "" when it could
  std::string debugLog;       // the debug log's text as read ("" when unread)
  std::string debugLogError;  // why it could not be read
  // Values that must never appear whole, wherever they turn up (the stored keys); too short ones
  // are ignored, as masking them would blank ordinary words.
  std::vector<std::string> secrets;
};

// The bundle's text, sections in a fixed order.
[[nodiscard]] std::string assembleSupportBundle(const SupportInputs& in);

// A log line with every known secret masked, and the value of anything named like a credential
// (password, token, secret, key, cookie, authorization, ...) masked too.
[[nodiscard]] std::string redactLine(std::string_view line, const std::vector<std::string>& secrets);

// Scheme, host and port of a URL: user info, path and query dropped. "" for an empty setting; a
// text that is not an http(s) URL shows as "(설정 형식 오류)".
[[nodiscard]] std::string urlForDisplay(std::string_view url);

// The last `n` lines of a text (no trailing empty line).
[[nodiscard]] std::vector<std::string_view> lastLines(std::string_view text, std::size_t n);

// The attachment's file name, "brimvault-support-<host>-<stamp>.txt", in ASCII so every browser
// keeps it: the host name is cut to letters, digits, '-' and '_' ("pc" when nothing is left).
[[nodiscard]] std::string bundleFileName(std::string_view hostName, std::string_view stamp);

}  // namespace support
