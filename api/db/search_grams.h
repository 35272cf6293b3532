#pragma once
// The search index: for the text columns the lists search with "contains", the pieces each
// value keeps (base/search_grams.h), so that a search of a county's register looks up a few
// rows of an index instead of reading every value.
//
// The table search_grams holds one row per (field, piece, row id). Beside each indexed column
// stands a marker, <column>_grams_of: the value whose pieces are filed. A row whose value
// differs from its marker is due, found at once by an index, and both connections file the
// pieces of due rows before they commit, taking away those of the marker's value: whatever
// writes a value is in the next search. The rows a piece finds are checked with LIKE, so a piece
// left behind by a row deleted outright (its pieces would take seconds to find in a county's
// index) costs room only; a change of the whole database (a restore, a clearing, a statement of
// unknown reach) takes away every piece of rows that are gone or not yet filed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/search_grams.h"
#include "db/connection.h"
#include "db/resident_upkeep.h"
#include "db/table_versions.h"

namespace orvel::db {

struct GramField {
  int code;  // the field column of search_grams
  const char* table;
  const char* column;
  GramKind kind;
};

// Every indexed column.
const std::vector<GramField>& gram_fields();
const GramField& gram_field(std::string_view table, std::string_view column);

bool is_gram_table(std::string_view table);
bool is_gram_column(std::string_view column);

// A resident's fields are kept with the rest of its row (db/resident_upkeep.h).
ResidentUpkeep resident_gram_upkeep(Connection& conn, const GramField& field);

// Inside the open transaction, before its commit and before anything is filed: after a change
// of the whole database, the pieces of rows that are gone or unfiled taken away.
void take_away_gone_grams(Connection& conn, const WriteTracker& writes);
// Then the pieces of the other tables' due rows. Neither does anything before the schema step
// below.
void file_due_grams(Connection& conn, const WriteTracker& writes);

// The schema step: the table, the markers and their indexes, then every value's pieces.
void add_search_grams(Connection& conn);
// The schema step that adds the houses' building and unit, filing their pieces.
void add_house_grams(Connection& conn);

// Statements whose ids together are those of the field's table whose column contains q, as
// the lists' LIKE matches it (db/sql_text.h), served by the index; nothing when the index
// cannot serve q. Each is a statement of its own: inside IN, MySQL would read a UNION of them
// again for every row outside.
struct SqlPart {
  std::string sql;
  Params args;
};
std::optional<std::vector<SqlPart>> ids_containing(const GramField& field, std::string_view q);

}  // namespace orvel::db
