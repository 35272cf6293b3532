#include "db/bootstrap.h"

#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "base/private_files.h"
#include "base/text.h"
#include "db/schema_convert.h"
#include "db/sqlite_connection.h"

namespace orvel::db {

bool seed_first_admin(Connection& conn, const std::string& admin_password_hash) {
  auto count = to_int(conn.scalar("SELECT COUNT(*) FROM users")).value_or(0);
  if (count > 0) return false;
  conn.execute(
      "INSERT INTO users (username, password_hash, display_name, role, status) "
      "VALUES (%s, %s, %s, %s, %s)",
      {std::string("admin"), admin_password_hash, std::string("系统管理员"), std::string("admin"),
       int64_t{1}});
  return true;
}

void init_sqlite_db(const std::filesystem::path& path, const std::string& admin_password_hash) {
  // A folder of the user's choosing keeps its mode; one made here is private.
  std::error_code ec;
  if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ec)) {
    make_private_dir(path.parent_path());
  }
  create_private_file(path);
  std::ifstream in(find_schema_file(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();

  auto conn = connect_sqlite(path_text(path));
  for (const auto& statement : split_statements(text.str())) {
    if (!starts_with_ci(trim(statement), "CREATE TABLE")) continue;
    for (const auto& sqlite_statement : mysql_create_to_sqlite(statement)) {
      try {
        conn->execute(sqlite_statement);
      } catch (const DatabaseError&) {
        // One table SQLite cannot take must not stop the others; a missing users table is
        // caught right below.
      }
    }
  }
  conn->commit();
  if (seed_first_admin(*conn, admin_password_hash)) {
    conn->execute("INSERT INTO app_settings (k, v) VALUES (%s, %s)",
                  {std::string("village_name"), std::string("本村（单机版）")});
  }
  conn->commit();
}

}  // namespace orvel::db
