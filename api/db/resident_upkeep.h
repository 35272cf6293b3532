#pragma once
// A resident's row keeps several things derived from it (the list's order copies, the class
// and gender it is counted under, the name its pinyin keys were filed for, the values its
// search pieces were filed for). A bulk write (an import, a restore) leaves thousands of rows
// due for all of them at once: one statement per batch brings every part of those rows up to
// date, rather than one statement per part, each writing the rows and their indexes again.

#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/table_versions.h"

namespace orvel::db {

// One part of what a resident's row keeps.
struct ResidentUpkeep {
  std::string due;          // the condition of the rows due for it, served by an index
  std::string assignments;  // what brings such a row up to date, for UPDATE residents SET
  // What the part reads of a round's rows ("" for nothing), and does with them before they
  // are brought up to date.
  std::string reads;
  std::function<void(Connection&, const std::vector<Row>&)> before = {};
};

// Inside the open transaction, before its commit: every due resident brought up to date for
// each part whose schema step the database has had, and the counts settled.
void keep_due_residents(Connection& conn, const WriteTracker& writes);

}  // namespace orvel::db
