#pragma once
// A realistic, deterministic village or county for demos, benchmarks, screenshots and client
// tests: houses by building, unit and door; households with heads and members of plausible
// relations and ages; valid 18-character identity numbers; phones; Chinese names; villager
// groups; some deceased and some soft-deleted records; the special registers at realistic
// rates. Written through the database layer in bulk, in transactions, in either mode.

#include <cstdint>
#include <string>

#include "db/connection.h"

namespace orvel::gen {

struct Options {
  int households = 800;
  uint64_t seed = 1;
  // Rows per multi-row INSERT; the transaction is committed every this many households x 20.
  int batch_rows = 400;
  // Also a change history of the generated register (tools/gen/history_generator.h).
  bool history = false;
};

struct Summary {
  int64_t groups = 0, houses = 0, households = 0, residents = 0, deceased = 0, deleted = 0;
  int64_t veterans = 0, party_members = 0, dibao = 0, tekun = 0, disabled = 0;
  int64_t changes = 0;
};

// Presets: "village" (~800 households, ~3,000 residents), "county" (~60,000 households,
// ~200,000 residents). Returns false for an unknown name.
bool preset(const std::string& name, Options* out);

// Adds the generated records after whatever the database holds (new ids above the existing
// ones). The caller decides whether the database may receive them.
Summary generate(db::Connection& conn, const Options& options);

// A valid 18-character identity number (correct check character) for the birth date, with an
// odd sequence digit for men and an even one for women.
std::string make_id_card(const std::string& region, int year, int month, int day, int sequence,
                         bool male);

}  // namespace orvel::gen
