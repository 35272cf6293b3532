#pragma once
// How many residents the register holds by life status and gender, kept exact by the
// connections, so that the resident list states its total without counting a county's
// register after every write.
//
// The table resident_counts holds one row per (life class, gender). Each resident carries the
// class and gender it is counted under (count_life_of, count_gender_of); a resident whose class
// or gender differs from them is due, and before a commit the due rows move their count from
// the old row to the new one. A deletion of rows cannot be undone row by row: a transaction
// that deleted residents, or changed the whole database, counts again from the start.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/resident_upkeep.h"
#include "db/table_versions.h"

namespace orvel::db {

// The life classes, as the resident list filters them.
enum class LifeClass { binned = 0, living = 1, deceased = 2, other = 3 };

bool is_count_table(std::string_view table);
bool is_count_column(std::string_view column);

// Kept with the rest of a resident's row (db/resident_upkeep.h): the due residents, their
// markers' assignments, and the moves of the counts each round's rows make; after every round,
// the moves applied, or, when the transaction deleted residents or changed the whole database,
// the counts made again from the markers.
using CountMoves = std::map<std::pair<int64_t, std::string>, int64_t>;
ResidentUpkeep resident_count_upkeep(Connection& conn, CountMoves& moves);
void settle_counts(Connection& conn, const WriteTracker& writes, const CountMoves& moves);

// Residents outside the recycle bin of the classes (empty: all three of them) and, when given,
// of exactly that gender. Nothing when the counts cannot be trusted this moment (a database
// without the schema step, or a resident written past the server and not yet counted): the
// caller counts rows then.
std::optional<int64_t> counted_residents(Connection& conn, std::optional<LifeClass> life,
                                         const std::optional<std::string>& gender);

// The schema step: the table, the columns and their index, then the first count.
void add_resident_counts(Connection& conn);

}  // namespace orvel::db
