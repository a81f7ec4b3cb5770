// The stand-in in process on an ephemeral port over a fresh in-memory database, and request
// signers written directly against OpenSSL and libxcrypt (not the stand-in's own checkers), so a
// fault in those checkers cannot hide itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "marketplaces/server/app.h"
#include "marketplaces/server/services.h"
#include "support/raw_http.h"
#include "support/served_router.h"

namespace marketplaces_test {

struct Answer {
  int status = 0;  // 0 when no answer came
  net::Headers headers;
  std::string body;
  [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class StandIn {
 public:
  explicit StandIn(int ordersPerAccount = 120);

  marketplaces::Services& services() { return *services_; }
  marketplaces::Store& store() { return *store_; }
  [[nodiscard]] marketplaces::Account account(std::string_view marketplace);
  [[nodiscard]] std::int64_t nowMs() const { return services_->nowMs(); }
  // Stops the clock where it is, so a burst of calls falls into one second whatever the machine's load.
  void freezeClock();

  Answer call(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {},
              const std::string& body = "");

 private:
  std::unique_ptr<devcloud::Db> db_;
  std::unique_ptr<marketplaces::Store> store_;
  std::unique_ptr<marketplaces::Services> services_;
  std::unique_ptr<marketplaces::MarketplacesApp> app_;
  net::Router router_;
  testing_support::ServedRouter served_;
};

// Coupang: the Authorization header for a call signed now-ish (`signedAt` epoch seconds).
[[nodiscard]] std::string coupangAuthorization(const marketplaces::Account& a, std::int64_t signedAt,
                                               const std::string& method, const std::string& path, const std::string& query);
// yyMMddTHHmmssZ of epoch seconds, UTC.
[[nodiscard]] std::string utcSignedDate(std::int64_t t);
// Naver: Base64(bcrypt(client_id_timestamp, secret)).
[[nodiscard]] std::string naverSign(const std::string& clientId, const std::string& timestamp, const std::string& secret);
// x-www-form-urlencoded value.
[[nodiscard]] std::string formEncode(const std::string& value);
// "yyyy-MM-dd" / "yyyy-MM-ddTHH:mm:ss.SSS" of epoch seconds in KST, written with the C library.
[[nodiscard]] std::string kstText(std::int64_t t, const char* layout);

}  // namespace marketplaces_test
