#include "update/check_protocol.h"

#include <sstream>

#include "app/build_config.h"
#include "json/encode.h"

namespace update {

namespace {

// Copies a text or boolean member; false when it has another type. Missing and null keep the default.
bool readMember(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readMember(const nlohmann::json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

UpdateCheckReq makeCheckRequest(const std::optional<std::string>& computerName) {
  UpdateCheckReq req;
  req.currentVersion = std::string(app::kProgramVersion);
  req.platform = std::string(app::kPlatformOs) + "_" + std::string(app::kPlatformArch);
  req.clientId = "HOST-" + computerName.value_or("");
  return req;
}

std::string encodeCheckRequest(const UpdateCheckReq& req) {
  json::Ordered body;
  body["current_version"] = req.currentVersion;
  body["platform"] = req.platform;
  body["client_id"] = req.clientId;
  return json::encode(body);
}

std::optional<UpdateCheckResp> decodeCheckResponse(std::string_view body) {
  nlohmann::json doc;
  try {
    std::istringstream in{std::string(body)};
    in >> doc;  // stream extraction stops after the first value
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  UpdateCheckResp resp;
  if (doc.is_null()) return resp;
  if (!doc.is_object()) return std::nullopt;
  const bool ok = readMember(doc, "latest_version", resp.latestVersion) &&
                  readMember(doc, "update_needed", resp.updateNeeded) &&
                  readMember(doc, "download_url", resp.downloadUrl) && readMember(doc, "sha256", resp.sha256) &&
                  readMember(doc, "mandatory", resp.mandatory) && readMember(doc, "changelog", resp.changelog);
  if (!ok) return std::nullopt;
  return resp;
}

bool isNewerVersion(std::string_view offered, std::string_view current) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned values.
  return offered > current;
}

bool offersUpdate(const UpdateCheckResp& resp, std::string_view current) {
  return resp.updateNeeded && !resp.downloadUrl.empty() && isNewerVersion(resp.latestVersion, current);
}

}  // namespace update
