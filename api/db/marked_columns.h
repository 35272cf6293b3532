#pragma once
// A column whose derived rows (the pinyin keys of a name, the search pieces of a value) are
// kept right by the connections: beside it stands a marker, <column>_<what>_of, holding the
// value those rows were made for. A row whose value differs from its marker is due, and an
// index finds the due rows at once (a partial index in SQLite, an indexed generated flag
// <column>_<what>_due in MySQL).

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace orvel::db {

struct MarkedColumn {
  std::string table, column, what;
};

std::string marker(const MarkedColumn& c);
// The rows whose value is not the one their marker holds, through the index on exactly this
// condition.
std::string due_condition(Connection& conn, const MarkedColumn& c);
// The rows of the ids marked as filed for the value each holds as it stands: a writer that
// changes it meanwhile leaves the row due again.
void mark_filed(Connection& conn, const MarkedColumn& c, const Params& ids);
// The markers (of the MySQL type given), their flags and their indexes, for a schema step; a
// table's columns added at once.
void add_markers(Connection& conn, const std::vector<MarkedColumn>& marked,
                 const std::string& mysql_type);
// A marker or flag of that kind: derived, left out of answers and backups.
bool is_marker_column(std::string_view column, std::string_view what);

}  // namespace orvel::db
