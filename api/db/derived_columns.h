#pragma once
// Columns the connections keep from other columns (the pinyin keys of names, the copies the
// resident list is ordered by): brought up to date before every commit, left out of answers
// and backups.

#include <set>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace orvel::db {

bool is_derived_column(std::string_view column);

// Inside the open transaction, for the tables written ("*": any table).
void update_derived_columns(Connection& conn, const std::set<std::string>& written);

}  // namespace orvel::db
