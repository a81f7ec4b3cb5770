/*
 * Starts the development cloud for one test: a fresh in-memory database with the schema, seeded
 * unless asked not to, and an app whose public base URL is the fixture's own server. The app's
 * routes are registered and served before the constructor returns. call sends one raw request per
 * connection; post adds the JSON content type and the bearer token; login extracts the token.
 */
#include "cloud_fixture.h"

#include <stdexcept>

#include "devcloud/server/schema.h"
#include "devcloud/seed/seed.h"

namespace devcloud_test {

CloudFixture::CloudFixture(bool testControl, bool seed) {
  std::string error;
  db_ = devcloud::Db::open(":memory:", &error);
  // Opening the database throws with its error text, so the test stops before any route is served.
  if (!db_) throw std::runtime_error(error);
  devcloud::createSchema(*db_);
  devcloud::CloudConfig config;
  config.publicBaseUrl = baseUrl();
  config.testControl = testControl;
  config.passwordCost = devcloud::kTestPasswordCost;
  // Seeding uses the config's own clock and the low password cost for tests.
  if (seed) (void)devcloud::seedIfEmpty(*db_, config.now(), {kAdminPassword, kStaffPassword}, devcloud::kTestPasswordCost);
  app_ = std::make_unique<devcloud::CloudApp>(*db_, config);
  app_->registerRoutes(router_);
  served_.serve(router_, devcloud::CloudApp::gateConfig());
}

Answer CloudFixture::call(const std::string& method, const std::string& target, const std::string& body,
                          const std::vector<std::string>& headers) {
  auto raw = testing_support::request(port(), method, target, headers, body);
  // A request that gets no answer (a dropped connection) becomes the default Answer with status 0.
  if (!raw) return {};
  return {raw->status, raw->headers, raw->body};
}

Answer CloudFixture::post(const std::string& target, const nlohmann::json& body, const std::string& token,
                          const std::vector<std::string>& headers) {
  auto all = headers;
  all.push_back("Content-Type: application/json");
  if (!token.empty()) all.push_back("Authorization: Bearer " + token);
  return call("POST", target, body.dump(), all);
}

std::string CloudFixture::login(const std::string& user, const std::string& password) {
  auto a = post("/api/v1/auth/login", {{"username", user}, {"password", password}});
  auto j = a.json();
  // Any non-200 answer, or a body without a token, gives "".
  return a.status == 200 && j.contains("token") ? j["token"].get<std::string>() : "";
}

}  // namespace devcloud_test
