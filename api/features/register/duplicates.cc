/*
 * Looks up the live rows that already hold a trimmed household or identity number. Both the
 * pre-save checks and the check routes use it, so they agree.
 */
#include "features/register/duplicates.h"

#include "base/text.h"

namespace orvel {

std::vector<db::Row> live_duplicates(db::Connection& conn, DuplicateKey key,
                                     const std::string& columns, const std::string& value,
                                     std::optional<int64_t> exclude) {
  std::string trimmed = trim(value);
  if (trimmed.empty()) return {};
  // Only the trimmed value is bound as a parameter; the table, column and column list are spliced
  // into the SQL.
  std::string sql = "SELECT " + columns + " FROM " + key.table + " WHERE deleted_at IS NULL AND " +
                    key.column + "=%s";
  db::Params args{trimmed};
  if (exclude) {
    sql += " AND id<>%s";
    args.push_back(*exclude);
  }
  return conn.query(sql + " ORDER BY id", args);
}

}  // namespace orvel
