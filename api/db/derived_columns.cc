/*
 * Joins each feature's tests for derived columns and tables. It runs every feature's upkeep for
 * one transaction's writes, in a fixed order.
 */
#include "db/derived_columns.h"

#include "db/household_counts.h"
#include "db/name_pinyin.h"
#include "db/resident_counts.h"
#include "db/resident_order.h"
#include "db/resident_upkeep.h"
#include "db/search_grams.h"

namespace orvel::db {

bool is_derived_column(std::string_view column) {
  return is_pinyin_column(column) || is_order_column(column) || is_count_column(column) ||
         is_household_count_column(column) || is_gram_column(column);
}

bool is_derived_table(std::string_view table) {
  return is_pinyin_table(table) || is_count_table(table) || is_household_count_table(table) ||
         is_gram_table(table);
}

// Each step gets the same tracker and decides from it whether it has work. For example, the
// household step returns at once unless households or "*" was written.
void update_derived_columns(Connection& conn, const WriteTracker& writes) {
  take_away_gone_grams(conn, writes);
  // Groups and households first: the residents they move are then due by their own rows.
  refresh_due_order(conn, writes.written());
  keep_due_residents(conn, writes);
  keep_household_counts(conn, writes);
  file_due_pinyin(conn, writes.written());
  file_due_grams(conn, writes);
}

}  // namespace orvel::db
