// The development cloud in process on an ephemeral port, over a fresh seeded in-memory database,
// and a few helpers to call it over real sockets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devcloud/server/cloud_app.h"
#include "support/raw_http.h"
#include "support/served_router.h"

namespace devcloud_test {

inline constexpr const char* kAdminPassword = "admin-pass-1";
inline constexpr const char* kStaffPassword = "staff-pass-1";
inline constexpr const char* kPageOrigin = "http://127.0.0.1:18583";

struct Answer {
  int status = 0;  // 0 when no answer came
  net::Headers headers;
  std::string body;
  [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class CloudFixture {
 public:
  // With `seed` false the database holds only the schema: a test seeds it itself, step by step.
  explicit CloudFixture(bool testControl = true, bool seed = true);

  [[nodiscard]] std::uint16_t port() const { return served_.port(); }
  [[nodiscard]] std::string baseUrl() const { return served_.baseUrl(); }
  devcloud::Db& db() { return *db_; }
  devcloud::Services& services() { return app_->services(); }

  // One request on its own connection; headers as "Name: value" lines.
  Answer call(const std::string& method, const std::string& target, const std::string& body = "",
              const std::vector<std::string>& headers = {});
  // A POST with a JSON body, and the bearer token when one is given.
  Answer post(const std::string& target, const nlohmann::json& body, const std::string& token = "",
              const std::vector<std::string>& headers = {});
  // Logs in and returns the token ("" on failure).
  std::string login(const std::string& user, const std::string& password);

 private:
  std::unique_ptr<devcloud::Db> db_;
  std::unique_ptr<devcloud::CloudApp> app_;
  net::Router router_;
  testing_support::ServedRouter served_;
};

}  // namespace devcloud_test
