#pragma once
// How many households the register holds outside the recycle bin, kept exact by the
// connections, so that the household list states its total without counting a county's
// households after every write.
//
// Each household carries the class it is counted under (count_listed_of: 1 in the register,
// 0 in the recycle bin); one whose class differs is due, and before a commit the due rows move
// the count. A deletion of rows cannot be undone row by row: a transaction that deleted
// households, or changed the whole database, counts again from the start.

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/connection.h"
#include "db/table_versions.h"

namespace orvel::db {

bool is_household_count_table(std::string_view table);
bool is_household_count_column(std::string_view column);

// Inside the open transaction, before its commit, for what it wrote.
void keep_household_counts(Connection& conn, const WriteTracker& writes);

// The households outside the recycle bin. Nothing when the count cannot be trusted this moment
// (a database without the schema step, or a household written past the server and not yet
// counted): the caller counts rows then.
std::optional<int64_t> counted_households(Connection& conn);

// The schema step: the table, the column and its index, then the first count.
void add_household_counts(Connection& conn);

}  // namespace orvel::db
