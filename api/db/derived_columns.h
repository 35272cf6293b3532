#pragma once
// What the connections keep from the register's own data (the pinyin keys of names, the copies
// the resident list is ordered by, the counts of residents, the search index): brought up to
// date before every commit, left out of answers and backups.

#include <set>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/table_versions.h"

namespace orvel::db {

bool is_derived_column(std::string_view column);
bool is_derived_table(std::string_view table);

// Inside the open transaction, for what it wrote.
void update_derived_columns(Connection& conn, const WriteTracker& writes);

}  // namespace orvel::db
