// The settings of the page: the warehouse master, the shared sales sheet link and staff accounts.
#include <cctype>
#include <set>

#include "devcloud/auth/passwords.h"
#include "devcloud/server/records.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Adds a warehouse at the end of the list or, when its upper-cased code already exists, rewrites
// its name, system, sync type, cutoff and suffix rule. The notes and position of an existing
// warehouse stay as first stored.
net::Response addWarehouse(Services& s, Call&, Fields& f) {
  std::string code(util::trim(f.text("warehouse_code")));
  const std::string name(util::trim(f.text("warehouse_name")));
  const std::string system(util::trim(f.text("system_name", "수동/엑셀")));
  const std::string syncType = f.text("sync_type", "MANUAL_EXCEL");
  const std::string cutoff = f.text("cutoff_time", "10:30");
  const std::string suffix = f.text("suffix_rule");
  const std::string notes = f.text("notes");
  if (!f.ok()) return errorAnswer(400, f.error());
  // Codes are stored upper-case, so "wh01" and "WH01" name the same warehouse and the second post
  // updates the first.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (code.empty() || name.empty()) return errorAnswer(400, "물류처 코드와 명칭을 입력해 주세요.");
  Db::Transaction tx(s.db);
  // The next position is one past the highest: 1 on an empty table, 4 when positions 1 to 3 exist.
  // The aggregate always yields one row, and for an existing code the value is computed but not
  // written.
  const auto position = s.db.queryOne("SELECT COALESCE(MAX(position), 0) + 1 AS n FROM warehouses")->integer("n");
  s.db.run("INSERT INTO warehouses (warehouse_code, warehouse_name, system_name, sync_type, cutoff_time, suffix_rule, "
           "notes, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(warehouse_code) DO UPDATE SET "
           "warehouse_name = excluded.warehouse_name, system_name = excluded.system_name, sync_type = excluded.sync_type, "
           "cutoff_time = excluded.cutoff_time, suffix_rule = excluded.suffix_rule",
           {code, name, system, syncType, cutoff, suffix, notes, position});
  tx.commit();
  return okAnswer();
}

// The cloud writes no sheet, so of the service-account key it keeps only a fingerprint: a copy
// of the database must not carry a working credential.
net::Response sheetConfig(Services& s, Call& call, Fields& f) {
  const std::string url(util::trim(f.text("sheet_url")));
  const std::string tab(util::trim(f.text("tab_name", "일매출_자동취합")));
  const std::string key(util::trim(f.text("service_account_json")));
  if (!f.ok()) return errorAnswer(400, f.error());
  // An empty tab name falls back to the default, and an empty key is stored as an empty
  // fingerprint rather than the digest of nothing.
  nlohmann::json kept{{"sheet_url", url},
                      {"tab_name", tab.empty() ? "일매출_자동취합" : tab},
                      {"service_account_sha256", key.empty() ? "" : sha256Hex(key)}};
  // The record is saved under one fixed key, so each post replaces the previous settings and
  // raises the record's version.
  saveRecord(s.db, "gsheet_config", "default", kept.dump(), call.mode(), call.actor(), wireTime(s.now()));
  return okAnswer();
}

// Creates or updates a staff account. The password changes only when one is sent, so an edit
// without a password keeps the stored hash.
net::Response saveStaffUser(Services& s, Call& call, Fields& f) {
  const std::string id(util::trim(f.text("user_id")));
  const std::string password = f.text("password");
  std::string name(util::trim(f.text("display_name")));
  const std::string department = f.text("department", "SALES");
  const std::string company = f.text("company_name", "(주)오르벡스");
  // The default role follows the department: ADMIN gives TENANT_ADMIN, and any other department
  // gives STAFF.
  const std::string role = f.text("role", department == "ADMIN" ? "TENANT_ADMIN" : "STAFF");
  const bool canEdit = f.boolean("can_edit", true);
  const auto menus = f.textList("allowed_menus");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (id.empty()) return errorAnswer(400, "직원 로그인 아이디를 입력해 주세요.");
  if (menus.empty()) return errorAnswer(400, "최소 1개 이상의 메뉴 권한을 체크해 주세요.");
  static const std::set<std::string> roles{"SUPER_ADMIN", "TENANT_ADMIN", "STAFF"};
  if (!roles.count(role)) return errorAnswer(400, "알 수 없는 역할입니다: " + role);
  // Only a super administrator may grant SUPER_ADMIN; other administrators can still save
  // TENANT_ADMIN and STAFF accounts.
  if (role == "SUPER_ADMIN" && call.user->role != "SUPER_ADMIN") {
    return errorAnswer(403, "최고관리자 역할은 최고관리자만 부여할 수 있습니다.");
  }
  // An empty display name falls back to the login id.
  if (name.empty()) name = id;
  const std::string menusText = nlohmann::json(menus).dump();
  // Hashing is slow on purpose; it runs before the database is held.
  const std::string hash = password.empty() ? "" : hashPassword(password, s.config.passwordCost);
  Db::Transaction tx(s.db);
  // Whether the id already existed decides between update and insert, and the answer reports it as
  // "created".
  const bool exists = s.db.queryOne("SELECT 1 FROM users WHERE user_id = ?", {id}).has_value();
  if (exists) {
    s.db.run("UPDATE users SET display_name = ?, department = ?, role = ?, company_name = ?, can_edit = ?, "
             "allowed_menus = ? WHERE user_id = ?",
             {name, department, role, company, canEdit, menusText, id});
  } else {
    // A new account saved without a password gets no hash (password_hash stays NULL) until a later
    // save sends one.
    s.db.run("INSERT INTO users (user_id, display_name, department, role, company_name, can_edit, allowed_menus) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {id, name, department, role, company, canEdit, menusText});
  }
  if (!hash.empty()) {
    s.db.run("UPDATE users SET password_hash = ? WHERE user_id = ?", {hash, id});
    // A new password ends the account's other sessions; an administrator keeps their own.
    if (id != call.user->userId) s.db.run("DELETE FROM sessions WHERE user_id = ?", {id});
  }
  tx.commit();
  json::Ordered extra;
  extra["user_id"] = id;
  extra["created"] = !exists;
  return okAnswer(extra);
}

}  // namespace

std::span<const Route> settingsRoutes() {
  // Warehouses and the sheet link are open to any staff account, while saving users needs the
  // Admin level.
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/erp/warehouses", Access::Staff, withBody<addWarehouse>},
      {"POST", "/api/v1/erp/sales/gsheet-config", Access::Staff, withBody<sheetConfig>},
      {"POST", "/api/v1/erp/admin/users", Access::Admin, withBody<saveStaffUser>},
  };
  return kRoutes;
}

}  // namespace devcloud
