/*
 * Reads one app_settings value by key, giving nothing when the key is absent, and writes one with
 * MySQL's upsert.
 */
#include "db/settings.h"

namespace orvel {

std::optional<std::string> get_setting(db::Connection& conn, const std::string& key) {
  auto row = conn.query_one("SELECT v FROM app_settings WHERE k=%s", {key});
  if (!row) return std::nullopt;
  return row->text("v");
}

void set_setting(db::Connection& conn, const std::string& key, const std::string& value) {
  // rewrite_on_duplicate turns this into ON CONFLICT(k) DO UPDATE SET v=excluded.v.
  conn.execute(
      "INSERT INTO app_settings (k, v) VALUES (%s, %s) ON DUPLICATE KEY UPDATE v=VALUES(v)",
      {key, value});
}

}  // namespace orvel
