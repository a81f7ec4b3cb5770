/*
 * Signs staff in and turns bearer tokens back into users. The login handler checks the form, waits
 * for any hash still being made for the id, reads the user with its stored hash, checks the
 * password and replaces an outdated hash. It then answers the user record with a fresh token from
 * startSession. Sessions hold only the SHA-256 of a token, so userForAuthorization hashes the
 * presented token and joins sessions to users to find a live one.
 */
#include "devcloud/auth/auth.h"

#include "devcloud/auth/passwords.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Thirty days in seconds: 30 * 24 * 3600 = 2,592,000.
constexpr std::time_t kSessionLifetime = 30 * 24 * 3600;

User userFromRow(const Row& row) {
  User u;
  u.userId = row.text("user_id");
  u.displayName = row.text("display_name");
  u.department = row.text("department");
  u.role = row.text("role");
  u.companyName = row.text("company_name");
  u.canEdit = row.integer("can_edit") != 0;
  // Parsing with exceptions off gives a discarded value on bad text instead of throwing; the next
  // line turns that, or any non-array, into an empty list.
  u.allowedMenus = nlohmann::json::parse(row.text("allowed_menus"), nullptr, false);
  if (!u.allowedMenus.is_array()) u.allowedMenus = nlohmann::json::array();
  return u;
}

// user_id is qualified because the session lookup joins sessions, which has a user_id column of
// its own.
constexpr std::string_view kUserColumns =
    "users.user_id, display_name, department, role, company_name, can_edit, allowed_menus";

net::Response login(Services& s, Call&, Fields& f) {
  const std::string username(util::trim(f.text("username")));
  const std::string password = f.text("password");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (username.empty() || password.empty()) return errorAnswer(400, "아이디와 비밀번호를 입력해 주세요.");
  // Waiting before the select means an account whose hash is still being made is read with the
  // finished hash rather than refused.
  if (s.config.pendingPasswords) s.config.pendingPasswords->waitFor(username);
  auto row = s.db.queryOne("SELECT " + std::string(kUserColumns) + ", password_hash FROM users WHERE user_id = ?",
                           {username});
  // The same answer for an unknown id and a wrong password, so ids cannot be probed.
  const PasswordCheck check = row && !row->at("password_hash").isNull()
                                  ? checkPassword(password, row->text("password_hash"), s.config.passwordCost)
                                  : PasswordCheck{};
  if (!check.matches) return errorAnswer(401, "아이디 또는 비밀번호가 올바르지 않습니다.");
  // An older hash (PBKDF2, or a smaller cost) is replaced now that the password is known to be right.
  if (check.outdated) {
    s.db.run("UPDATE users SET password_hash = ? WHERE user_id = ?",
             {hashPassword(password, s.config.passwordCost), row->text("user_id")});
  }
  // row is non-null here, since a match needs a stored hash from a row.
  const User user = userFromRow(*row);
  json::Ordered doc;
  doc["user"] = userJson(user);
  doc["token"] = startSession(s.db, user.userId, s.now());
  return jsonAnswer(doc);
}

}  // namespace

std::optional<User> userForAuthorization(Db& db, std::string_view authorization, std::time_t now) {
  constexpr std::string_view scheme = "Bearer ";
  // Using <= also rejects a header that is exactly the scheme with nothing after it; the scheme is
  // matched without regard to case.
  if (authorization.size() <= scheme.size() || !util::iequals(authorization.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  const std::string token(util::trim(authorization.substr(scheme.size())));
  if (token.empty()) return std::nullopt;
  auto row = db.queryOne("SELECT " + std::string(kUserColumns) +
                             " FROM sessions JOIN users ON users.user_id = sessions.user_id "
                             "WHERE token_sha256 = ? AND expires_at > ?",
                         {sha256Hex(token), static_cast<std::int64_t>(now)});
  if (!row) return std::nullopt;
  return userFromRow(*row);
}

std::string startSession(Db& db, const std::string& userId, std::time_t now) {
  // 32 random bytes give a 64-character hex token; only its digest is stored, so the token itself
  // is never read back.
  std::string token = randomHex(32);
  // Expired sessions are pruned at each login, which keeps the table from growing with dead
  // tokens.
  db.run("DELETE FROM sessions WHERE expires_at <= ?", {static_cast<std::int64_t>(now)});
  db.run("INSERT INTO sessions (token_sha256, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
         {sha256Hex(token), userId, static_cast<std::int64_t>(now), static_cast<std::int64_t>(now + kSessionLifetime)});
  return token;
}

json::Ordered userJson(const User& user) {
  json::Ordered u;
  u["user_id"] = user.userId;
  u["username"] = user.userId;
  u["display_name"] = user.displayName;
  u["department"] = user.department;
  u["role"] = user.role;
  u["company_name"] = user.companyName;
  u["can_edit"] = user.canEdit;
  u["allowed_menus"] = user.allowedMenus;
  return u;
}

std::span<const Route> authRoutes() {
  static constexpr Route kRoutes[] = {
      {"POST", kLoginPath, Access::Open, withBody<login>},
  };
  return kRoutes;
}

}  // namespace devcloud
