#pragma once
// A change history for a generated register, as an office's years of use leave it: every
// household and resident entered, then field edits, moves, changes of relation, deaths and the
// odd death registered by mistake and undone. Written in bulk, oldest first (ids and times
// ascend together), about five entries per resident: ~1,000,000 for the county.

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel::gen {

// The register as generated, as far as its history needs it.
struct GeneratedHousehold {
  int64_t id = 0;
  std::string number, head;
};
struct GeneratedResident {
  int64_t id = 0;
  int64_t household = 0;  // the household he lives in, or left when he died
  std::string name, relation, phone;
  std::string death_date;  // empty while alive
  bool deleted = false;    // in the recycle bin
};
struct GeneratedRegister {
  std::vector<GeneratedHousehold> households;
  std::vector<GeneratedResident> residents;  // in the order of their households
};

// Appends the history to change_logs, committing as it goes. Returns the number of entries.
int64_t generate_history(db::Connection& conn, const GeneratedRegister& reg, uint64_t seed,
                         int batch_rows);

}  // namespace orvel::gen
