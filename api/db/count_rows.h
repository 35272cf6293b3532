#pragma once
// The tables of counts the connections keep (db/resident_counts.h, db/household_counts.h): each
// row a key and its number, moved by the rows a transaction added, changed or deleted.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel::db {

// A table of counts: its name, the columns that key a row in the order a key gives them, and
// its primary key.
struct CountTable {
  const char* name;
  std::vector<std::string> columns;
  const char* key;
};

// The moves added to the table's rows (a row made where there is none), a few hundred rows a
// statement, in key order so that two writers take the rows' locks alike; the number of rows
// that moved.
size_t add_counts(Connection& conn, const CountTable& table,
                  const std::map<Params, int64_t>& moves);

}  // namespace orvel::db
