// What every cloud route of the development cloud shares: the call as a handler sees it, the
// route record, JSON answers and a strict reader for request bodies.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/encode.h"
#include "net/http_message.h"

namespace devcloud {

// A staff account as the sessions know it.
struct User {
  std::string userId;
  std::string displayName;
  std::string department;
  std::string role;
  std::string companyName;
  bool canEdit = true;
  nlohmann::json allowedMenus = nlohmann::json::array();

  [[nodiscard]] bool isAdmin() const { return role == "SUPER_ADMIN" || role == "TENANT_ADMIN"; }
};

// Who may call a route. The page's reads and the host's own calls carry no credential.
enum class Access {
  Open,   // no credential
  Staff,  // the bearer token of a login
  Admin,  // the bearer token of an administrator
};

struct Call {
  const net::Request& req;
  std::string body;
  std::optional<User> user;
  std::string modeHeader;  // "X-Orbex-Mode" as sent; "" when absent

  // A query parameter, decoded ("+" as a blank); `fallback` when absent.
  [[nodiscard]] std::string query(std::string_view name, std::string_view fallback = "") const;
  // The run mode of a page write: only the exact text "PROD" is live.
  [[nodiscard]] std::string mode() const { return modeHeader == "PROD" ? "PROD" : "TEST"; }
  // Who did it, for the records: the logged-in user, else the body's "actor", else "system".
  [[nodiscard]] std::string actor(std::string_view bodyActor = "") const;
};

struct Services;

// Every handler has the same shape, so a route table is a constant list of plain rows.
using RouteFn = net::Response (*)(Services&, Call&);

struct Route {
  std::string_view method;
  std::string_view path;  // exact, or a subtree when it ends in "/"
  Access access;
  RouteFn fn;
};

// JSON answers end with a line feed, as the local server's do.
[[nodiscard]] net::Response jsonAnswer(const json::Ordered& doc, int status = 200);
[[nodiscard]] net::Response jsonAnswer(const json::Sorted& doc, int status = 200);
// {"error": message} with the given status.
[[nodiscard]] net::Response errorAnswer(int status, std::string_view message);
// The collector's result of one queued line must be SENT, FAILED or PENDING: the 400 answer
// otherwise.
[[nodiscard]] std::optional<net::Response> unknownResultState(const std::string& state);
// {"success": true} plus the given members.
[[nodiscard]] net::Response okAnswer(json::Ordered extra = json::Ordered::object());

// Reads typed members of a JSON object body. A member of the wrong JSON type is an error for the
// whole body; a missing or null member gives the fallback.
class Fields {
 public:
  // nullopt (and the reason in `error`) when the body is not one JSON object.
  static std::optional<Fields> parse(std::string_view body, std::string* error);
  explicit Fields(nlohmann::json doc, std::shared_ptr<std::string> error = std::make_shared<std::string>())
      : doc_(std::move(doc)), error_(std::move(error)) {}

  std::string text(std::string_view key, std::string_view fallback = "");
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0);
  double number(std::string_view key, double fallback = 0);
  bool boolean(std::string_view key, bool fallback = false);
  std::vector<std::string> textList(std::string_view key);
  // The objects of a list member.
  std::vector<Fields> objects(std::string_view key);
  [[nodiscard]] bool has(std::string_view key) const;
  [[nodiscard]] const nlohmann::json& doc() const { return doc_; }

  // Errors of the objects read through objects() count for the whole body.
  [[nodiscard]] bool ok() const { return error_->empty(); }
  [[nodiscard]] const std::string& error() const { return *error_; }

 private:
  const nlohmann::json* member(std::string_view key);
  void fail(std::string_view key, std::string_view want);
  nlohmann::json doc_;
  std::shared_ptr<std::string> error_;
};

// The body as Fields, or the 400 answer to give.
[[nodiscard]] std::optional<Fields> bodyFields(const Call& call, net::Response* refusal);

// A handler of a JSON object body.
using BodyFn = net::Response (*)(Services&, Call&, Fields&);

// The route function of a body handler: a body that is not one JSON object is answered 400 with
// the reason, and the handler does not run.
template <BodyFn handler>
net::Response withBody(Services& s, Call& call) {
  net::Response refusal;
  auto fields = bodyFields(call, &refusal);
  if (!fields) return refusal;
  return handler(s, call, *fields);
}

// Local time texts of the wire: "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD".
[[nodiscard]] std::string wireTime(std::time_t t);
[[nodiscard]] std::string wireDate(std::time_t t);

}  // namespace devcloud
