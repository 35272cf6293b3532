#pragma once
// The schema beyond the base file (sql/mysql_dump_schema.sql): one ordered list of steps, each
// what a later version of the system added (columns, a table, a one-time change of data), in
// MySQL's and SQLite's form. The base file and this list are the whole schema.
//
// upgrade_schema runs at start-up and after a restore or a clearing, never inside a request.
// It runs, in order, every step the database has not had yet and records the number of the
// last one in app_settings (schema_version). A step also fits a database that already has what
// it adds, as older versions added columns while serving.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel::db {

struct SchemaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The number of the last step: the version of a database that has had every one.
int latest_schema_version();

// The database's version: 0 when it has none recorded.
int schema_version(Connection& conn);

// Whether the database has had the step whose change of data is migrate: what a facility
// that needs the step's columns asks before using them.
bool has_had_step(Connection& conn, void (*migrate)(Connection&));

// The same for the facilities that ask before every commit: remembered once true (see
// db/known_facts.h). A database without even the settings table (a scratch database of a test
// or a tool) has had no step: its commits go on as ever.
bool known_to_have_had_step(Connection& conn, void (*migrate)(Connection&));

// Brings the database to the latest version, committing after each step. Throws SchemaError
// naming the step, the statement and the database's reason; on MySQL it adds that the
// database account needs the right to change tables.
// `done` hears of each step as it is committed: on a county's database a step that fills a new
// column or index takes minutes, and whoever waits for the server should see it move.
struct StepDone {
  int number, last;
  std::string what;
  double seconds;
};
void upgrade_schema(Connection& conn, const std::function<void(const StepDone&)>& done = {});

// SQLite plans queries from statistics of the tables and their indexes. Without them it
// counts a filtered list by walking the narrowest partial index and fetching every row out of
// order, ten times slower than reading the table. Sampled (a thousand rows an index), they take
// milliseconds even for a county; upgrade_schema ends with them, so every start, restore and
// clearing refreshes them. Nothing in MySQL, whose tables keep their own.
void refresh_statistics(Connection& conn);

// SQLite's page cache (a mebibyte a connection) would read a large table or index again for
// every batch of a fill that writes all over it: such a fill takes a cache of mib mebibytes
// while it runs, and gives it back after.
void with_fill_cache(Connection& conn, int mib, const std::function<void()>& work);

// Whether the table has the column (generated columns included).
bool has_column(Connection& conn, const std::string& table, const std::string& column);

// For the steps, which also fit a database that already has what they add: the column unless
// the table has it, and the plain index unless it is there, named as the base schema names
// keys (the key's name in MySQL, the table's and the key's joined by "_" in SQLite). SQLite's
// index keeps only the rows of sqlite_where when one is given (a partial index).
void add_column(Connection& conn, const std::string& table, const std::string& column,
                const std::string& definition);
// Several columns, each unless its table has it, a table's in one statement on MySQL: it
// rebuilds a county's residents for each ALTER that cannot add in place (seconds each time),
// whatever the number of columns the statement adds.
struct NewColumn {
  std::string table, name, definition;
};
void add_columns(Connection& conn, const std::vector<NewColumn>& columns);
void add_index(Connection& conn, const std::string& table, const std::string& name,
               const std::string& columns, const std::string& sqlite_where = "");
// The index named so, when the table has it.
void drop_index(Connection& conn, const std::string& table, const std::string& name);
// What follows a table's name and alias in a FROM to make the database read the table through
// the index named so (an index every row the query reads is in).
std::string index_hint(Connection& conn, const std::string& table, const std::string& name);

}  // namespace orvel::db
