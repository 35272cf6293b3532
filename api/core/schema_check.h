#pragma once
// Lazy schema growth: a feature makes sure of the columns it added to an older table before it
// uses them. Failures are ignored (another request may be adding the same column), and schema
// statements must run before the request's first data change, since MySQL commits implicitly
// around them.

#include <functional>
#include <initializer_list>
#include <string>

#include "db/connection.h"

namespace orvel {

struct ColumnSpec {
  const char* name;
  const char* mysql_definition;   // e.g. "DECIMAL(10,7) NULL AFTER remark"
  const char* sqlite_definition;  // e.g. "REAL"
};

// Adds every listed column the table lacks. Returns true when afterwards all of them exist
// (false when the column list could not be read or an addition failed).
bool ensure_columns(db::Connection& conn, const std::string& table,
                    std::initializer_list<ColumnSpec> columns);

// Runs a lazy schema check once per database and process: `ensure` returns whether it
// succeeded, and a failed check runs again next time. Checks stay cheap this way although
// every request of a feature asks for them.
void ensure_schema_once(db::Connection& conn, const std::string& key,
                        const std::function<bool(db::Connection&)>& ensure);

// Whether the table has the column (false when the table cannot be read).
bool has_column(db::Connection& conn, const std::string& table, const std::string& column);

}  // namespace orvel
