// The update check's wire records and the rule that decides whether an answer offers an update.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

struct UpdateCheckReq {
  std::string currentVersion;  // "current_version"
  std::string platform;        // "platform", e.g. "windows_amd64"
  std::string clientId;        // "client_id": "HOST-" + COMPUTERNAME
};

struct UpdateCheckResp {
  std::string latestVersion;  // "latest_version"
  bool updateNeeded = false;  // "update_needed"
  std::string downloadUrl;    // "download_url": only tested for being non-empty
  std::string sha256;         // "sha256": the announced digest
  bool mandatory = false;     // "mandatory": accepted, not acted on
  std::string changelog;      // "changelog": accepted, not acted on
};

// The request of this build; `computerName` is COMPUTERNAME (unset or empty gives "HOST-").
[[nodiscard]] UpdateCheckReq makeCheckRequest(const std::optional<std::string>& computerName);

// The body: the three members in their fixed order.
[[nodiscard]] std::string encodeCheckRequest(const UpdateCheckReq& req);

// Reads the first JSON value of the answer (anything after it is not looked at). Missing or null
// members stay empty; a member of the wrong type makes the whole answer unreadable.
[[nodiscard]] std::optional<UpdateCheckResp> decodeCheckResponse(std::string_view body);

// Plain byte-wise text order, so "2.10.0" sorts below "2.2.0" and "2.2.0.1" above it.
[[nodiscard]] bool isNewerVersion(std::string_view offered, std::string_view current);

// update_needed, a download URL, and a version above `current`.
[[nodiscard]] bool offersUpdate(const UpdateCheckResp& resp, std::string_view current);

}  // namespace update
