#pragma once
// The pinyin keys (base/pinyin.h) of the names the registers search, kept right by the
// connections themselves rather than by each writer of a name.
//
// The table name_pinyin holds, for every name, one row per key; its index on the key finds the
// names a pinyin query begins. Beside each searched name column stands a marker,
// <column>_pinyin_of: the value whose keys are filed. A row whose name differs from its marker
// is due, and an index finds the due rows at once (a partial index in SQLite, an indexed
// generated column <column>_pinyin_due in MySQL). Whatever writes a name (a route, an import, a
// restore, the generator, a statement typed by hand) leaves its row due, and both connections
// file the keys of due rows before they commit: no writer can forget them.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/resident_upkeep.h"

namespace orvel::db {

struct PinyinColumn {
  const char* table;
  const char* column;  // a person's name
};

// Every name column whose searches also take pinyin.
const std::vector<PinyinColumn>& pinyin_columns();

// The key table and the marker columns: derived from the names, so a backup leaves them out and
// a restore makes them again.
bool is_pinyin_table(std::string_view table);
bool is_pinyin_column(std::string_view column);

// Files the keys of the due rows in the tables written ("*": any table) other than the
// residents', inside the open transaction; nothing before the database has had the schema step
// below. Both connections call it before each commit.
void file_due_pinyin(Connection& conn, std::set<std::string> written);

// Kept with the rest of a resident's row (db/resident_upkeep.h): the column's due rows, its
// marker's assignment, and the keys of the names of each round's rows filed.
ResidentUpkeep pinyin_upkeep(Connection& conn, const PinyinColumn& c);

// Files the keys of every due row, committing after each batch when asked (the start-up fill of
// a large register). Returns the number of rows filed.
int64_t file_all_due_pinyin(Connection& conn, bool commit_each_batch);

// The schema step: the key table, the markers and their indexes, then the keys of every row.
void add_name_pinyin(Connection& conn);

// "column IN (names with a key that begins with the query)", with its two values to bind
// (query from pinyin_query).
std::string pinyin_match(const std::string& column);
std::vector<std::string> pinyin_match_args(const std::string& query);

}  // namespace orvel::db
