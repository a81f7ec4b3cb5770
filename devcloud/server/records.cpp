/*
 * Saves a page record whole under its kind and key: it reads any stored version, then upserts the
 * body with the next one inside one transaction and returns that number.
 */
#include "devcloud/server/records.h"

namespace devcloud {

std::int64_t saveRecord(Db& db, std::string_view kind, std::string_view key, std::string_view body,
                        std::string_view mode, std::string_view actor, std::string_view now) {
  Db::Transaction tx(db);
  auto old = db.queryOne("SELECT version FROM records WHERE kind = ? AND record_key = ?", {kind, key});
  // The first save gives 1; the next save of the same kind and key reads 1 and stores 2.
  const std::int64_t version = old ? old->integer("version") + 1 : 1;
  db.run("INSERT INTO records (kind, record_key, body, version, mode, actor, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
         "ON CONFLICT(kind, record_key) DO UPDATE SET body = excluded.body, version = excluded.version, "
         "mode = excluded.mode, actor = excluded.actor, updated_at = excluded.updated_at",
         {kind, key, body, version, mode, actor, now});
  tx.commit();
  return version;
}

}  // namespace devcloud
