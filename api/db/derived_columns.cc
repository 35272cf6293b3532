#include "db/derived_columns.h"

#include "db/name_pinyin.h"
#include "db/resident_order.h"

namespace orvel::db {

bool is_derived_column(std::string_view column) {
  return is_pinyin_column(column) || is_order_column(column);
}

void update_derived_columns(Connection& conn, const std::set<std::string>& written) {
  // The order first: its copies are written to residents, whose names it leaves alone.
  refresh_due_order(conn, written);
  file_due_pinyin(conn, written);
}

}  // namespace orvel::db
