#pragma once
// How many residents the register holds by life status and gender, and within those by
// relation and by birth, kept exact by the connections, so that the resident list states its
// total without counting a county's register after every write.
//
// The table resident_counts holds one row per (life class, gender), resident_relation_counts
// one per relation beside them, resident_birth_counts one per birth key beside them. Each
// resident carries what it is counted under (count_life_of, count_gender_of, count_relation_of,
// count_birth_of); a resident whose values differ from them is due, and before a commit the due
// rows move their counts from the old rows to the new ones. A deletion of rows cannot be undone
// row by row: a transaction that deleted residents, or changed the whole database, counts
// again from the start.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
// the counts made again from the markers. A move is keyed by life class, gender, relation and
// birth key (none when the birth is unknown).
//
// Whenever a resident is added or changes class or gender, the table resident_counts counts as
// written, even when its totals come out the same (one resident died as another came back to
// life): what is kept of a count over chosen residents (a register's members) while the
// residents' classes and genders stay must not outlive such a change.
using CountKey = std::tuple<int64_t, std::string, std::string, std::optional<int64_t>>;
struct CountMoves {
  std::map<CountKey, int64_t> by_key;
  bool classes_moved = false;  // a resident added, or its class or gender changed
};
ResidentUpkeep resident_count_upkeep(Connection& conn, CountMoves& moves);
void settle_counts(Connection& conn, const WriteTracker& writes, const CountMoves& moves);

// The conditions a kept count answers: the classes (none: all three outside the recycle bin),
// a gender, and at most one of a relation matched by a LIKE pattern (escaped with '!') and
// bounds of the birth key (an operator among <, <=, >, >= and its value).
struct CountFilter {
  std::optional<LifeClass> life;
  std::optional<std::string> gender;
  std::optional<std::string> relation_like;
  std::vector<std::pair<std::string, int64_t>> birth;
};

// The residents outside the recycle bin the filter names. Nothing when the counts cannot be
// trusted this moment (a database without the schema step, or a resident written past the
// server and not yet counted): the caller counts rows then.
std::optional<int64_t> counted_residents(Connection& conn, const CountFilter& filter);

// The schema step: the tables, the columns and their index, then the first count.
void add_resident_counts(Connection& conn);

}  // namespace orvel::db
