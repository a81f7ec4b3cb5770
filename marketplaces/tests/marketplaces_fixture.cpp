/*
 * StandIn opens an in-memory database, creates the store's schema, builds services on a fixed
 * seed, seeds accounts and orders, then registers the app's routes and serves them on a local port
 * that call() sends real HTTP requests to. These steps run in order because each one takes the
 * object built before it. The free functions build the request parts the tests sign and send:
 * Coupang's CEA Authorization line, Naver's client_secret_sign, form encoding, and KST time text.
 */
#include "marketplaces_fixture.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <random>
#include <stdexcept>

#include "marketplaces/server/fixtures.h"

namespace marketplaces_test {

StandIn::StandIn(int ordersPerAccount) {
  std::string error;
  db_ = devcloud::Db::open(":memory:", &error);
  if (!db_) throw std::runtime_error(error);
  store_ = std::make_unique<marketplaces::Store>(*db_);
  store_->createSchema();
  services_ = std::make_unique<marketplaces::Services>(*store_, 20261217);
  (void)marketplaces::ensureAccounts(*store_, 1, ordersPerAccount, services_->nowSeconds(), services_->rng);
  app_ = std::make_unique<marketplaces::MarketplacesApp>(*services_, marketplaces::AppConfig{});
  app_->registerRoutes(router_);
  served_.serve(router_, marketplaces::MarketplacesApp::gateConfig());
}

marketplaces::Account StandIn::account(std::string_view marketplace) {
  auto all = store_->accounts(marketplace);
  if (all.empty()) throw std::runtime_error("no account");
  // The first account of that marketplace is the one every right read uses.
  return all.front();
}

void StandIn::freezeClock() {
  const std::int64_t now = services_->nowMs();
  // Captures the current millisecond once, so every later read by the tests or the server gets
  // that same value.
  services_->nowMs = [now] { return now; };
}

Answer StandIn::call(const std::string& method, const std::string& target, const std::vector<std::string>& headers,
                     const std::string& body) {
  auto raw = testing_support::request(served_.port(), method, target, headers, body);
  // With no raw answer (for example a dropped call), this returns an empty Answer that tests see
  // as status 0.
  if (!raw) return {};
  return {raw->status, raw->headers, raw->body};
}

std::string utcSignedDate(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  // Two-digit year in UTC, for example 260513T010203Z.
  std::strftime(buf, sizeof buf, "%y%m%dT%H%M%SZ", &tm);
  return buf;
}

std::string coupangAuthorization(const marketplaces::Account& a, std::int64_t signedAt, const std::string& method,
                                 const std::string& path, const std::string& query) {
  const std::string date = utcSignedDate(signedAt);
  // The parts are joined with no separators and no '?', and the result is hex-encoded HMAC-SHA256
  // under the account's secret key.
  const std::string message = date + method + path + query;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), a.secretKey.data(), static_cast<int>(a.secretKey.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", mac[i]);
    hex += b;
  }
  return "Authorization: CEA algorithm=HmacSHA256, access-key=" + a.accessKey + ", signed-date=" + date +
         ", signature=" + hex;
}

std::string naverSign(const std::string& clientId, const std::string& timestamp, const std::string& secret) {
  crypt_data data{};
  // client_secret is used as the salt. The crypt output is base64-encoded into 4·ceil(n/3)
  // characters plus one for the NUL that EVP_EncodeBlock writes, then trimmed to the length it
  // returns.
  const char* hashed = crypt_r((clientId + "_" + timestamp).c_str(), secret.c_str(), &data);
  const std::string h = hashed ? hashed : "";
  std::string out(4 * ((h.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(h.data()),
                      static_cast<int>(h.size()))));
  return out;
}

std::string formEncode(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    // Only letters, digits and -_.~ pass through unchanged; every other byte becomes %XX in
    // uppercase, for example '$' becomes %24.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

std::string kstText(std::int64_t t, const char* layout) {
  // Adding nine hours and formatting as UTC gives KST text regardless of the machine's local time
  // zone.
  const std::time_t tt = static_cast<std::time_t>(t + 9 * 3600);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, layout, &tm);
  return buf;
}

}  // namespace marketplaces_test
