// Clearing the database: every record of the register goes, the acting administrator, the
// signing secret and the backup settings stay; a backup is written first unless the
// administrator declines.

#include "base/text.h"
#include "db/table_versions.h"
#include "features/foundation/backup_dump.h"
#include "features/foundation/backup_files.h"
#include "features/modules.h"
#include "http/validation.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

const Model kClearBody = {
    text("confirm_text").def(""),
    boolean("backup_first").def(true),
    text("password").def(""),
};

Response clear_database(RequestContext& ctx);

}  // namespace

const RouteModule& database_clearing_routes() {
  static const RouteModule module{
      "database_clearing",
      {
          {"POST", "/api/security/clear-database", Access::kAdmin, clear_database},
      }};
  return module;
}

namespace {

// The rows a statement deleted, or −1 when the database refused; a refusal leaves the rest of
// the clearing going.
int64_t deleted(db::Connection& conn, const std::string& sql) {
  int64_t count = -1;
  try {
    db::in_savepoint(conn, "clear_table", [&] { count = conn.execute(sql).rowcount; });
  } catch (const std::exception&) {
    return -1;
  }
  return count;
}

// Removes every file below the folder (the folders stay); the number removed.
int64_t remove_files_below(const fs::path& folder) {
  int64_t removed = 0;
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) || it->is_symlink(ec)) files.push_back(it->path());
  }
  for (const auto& file : files) {
    if (fs::remove(file, ec)) ++removed;
  }
  return removed;
}

Response clear_database(RequestContext& ctx) {
  auto body = ctx.body(kClearBody);
  if (trim(body.text("confirm_text")) != "清空数据库") fail(400, "请输入「清空数据库」四字确认");
  std::optional<std::string> backup;
  if (body.boolean("backup_first")) {
    if (utf8_length(trim(body.text("password"))) < 6) {
      fail(400, "勾选备份时，请填写至少 6 位备份密码");
    }
    try {
      backup = write_backup(ctx, body.text("password")).name;
    } catch (const HttpError&) {
      throw;
    } catch (const std::exception& e) {
      fail(500, std::string("清空前备份失败，已中止：") + e.what());
    }
  }
  auto& conn = ctx.db();
  int64_t admin = ctx.user().id;
  std::vector<std::string> tables = database_tables(conn);
  Json cleared = Json::object();
  {
    ForeignKeysOff keys_off(conn);
    for (const auto& table : tables) {
      if (table == "users") continue;
      cleared[table] =
          table == "app_settings"
              ? deleted(conn,
                        "DELETE FROM app_settings WHERE k NOT IN ('jwt_secret', "
                        "'backup_interval_hours', 'last_backup_at')")
              : deleted(conn, "DELETE FROM `" + table + "`");
    }
    cleared["users_other"] =
        conn.execute("DELETE FROM users WHERE id<>%s", {admin}).rowcount;
    if (conn.is_sqlite() &&
        conn.query_one(
            "SELECT 1 FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'")) {
      conn.execute("DELETE FROM sqlite_sequence");
    }
    // In this transaction, so that the entry survives the clearing it tells of.
    conn.execute(
        "INSERT INTO op_logs (user_id, action, target_type, target_id, detail) "
        "VALUES (%s, 'clear_database', 'system', NULL, %s)",
        {admin, "backup=" + backup.value_or("-")});
  }
  db::note_every_table_changed(conn);
  // Committed before the files go: a clearing that did not happen keeps its attachments.
  conn.commit();
  if (!conn.is_sqlite()) {
    // Numbering starts again at 1; outside the clearing, as it commits on its own.
    for (const auto& table : tables) {
      if (table == "users") continue;
      try {
        conn.execute("ALTER TABLE `" + table + "` AUTO_INCREMENT = 1");
      } catch (const std::exception&) {
      }
    }
  }
  bring_schema_up_to_date(ctx.facilities());
  int64_t removed = remove_files_below(ctx.facilities().config().upload_dir);
  return Json{{"ok", true},
              {"msg", "数据库已清空（已保留当前管理员账号）"},
              {"backup_name", backup ? Json(*backup) : Json(nullptr)},
              {"cleared_tables", cleared},
              {"upload_files_removed", removed},
              {"kept_user_id", admin}};
}

}  // namespace

}  // namespace orvel
