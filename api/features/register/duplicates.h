#pragma once
// One household number, one identity number: the live records (not in the recycle bin) that
// already hold a value, for the check before a save and for the forms' check routes.

#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel {

// What a duplicate is looked for in: households by household_no, residents by id_card.
struct DuplicateKey {
  const char* table;
  const char* column;
};
inline constexpr DuplicateKey kHouseholdNumber{"households", "household_no"};
inline constexpr DuplicateKey kIdentityNumber{"residents", "id_card"};

// The live rows (the given columns) whose key holds exactly the trimmed value, by id, except
// `exclude`; nothing for a blank value.
std::vector<db::Row> live_duplicates(db::Connection& conn, DuplicateKey key,
                                     const std::string& columns, const std::string& value,
                                     std::optional<int64_t> exclude);

}  // namespace orvel
