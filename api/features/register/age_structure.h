#pragma once
// The age structure of the living residents, counted the same way wherever it is shown: age in
// completed years from the birth date, else from the identity number (an 18-character number's
// characters 7-14, a 15-character one's "19" and characters 7-12; 0-120 for a number), in both
// database modes.

#include <array>
#include <cstdint>

#include "base/clock.h"
#include "db/connection.h"

namespace orvel {

struct AgeStructure {
  // Below 18, 18-35, 36-59, 60 and over, no age.
  std::array<int64_t, 5> bands{};
  // At least 60, 70, 80, 90, 100 (overlapping).
  std::array<int64_t, 5> elderly{};
};
inline constexpr std::array<int, 5> kElderlyThresholds = {60, 70, 80, 90, 100};

AgeStructure living_age_structure(db::Connection& conn, const Date& today);

}  // namespace orvel
