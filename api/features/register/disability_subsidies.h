#pragma once
// The two monthly subsidies of grade-1 and grade-2 disabilities (护理补贴, 生活补贴), kept by
// the server in the benefits history in line with the disability register.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace orvel {

// Whether a disability level counts as grade 1 or 2. After removing ASCII and ideographic
// blanks the level must be non-empty and contain one of 一级 二级 1级 2级 一等 二等 壹级 贰级
// Ⅰ级 Ⅱ级, or be exactly 一 二 1 2 Ⅰ Ⅱ I II, or hold a 1 or 2 not preceded by another digit
// and followed by the end or by 级.
bool is_grade_one_or_two(std::string_view level);

// Whose subsidies: the resident when known, else the identity number; the household is
// written only when given.
struct SubsidyHolder {
  std::optional<int64_t> resident_id;
  std::string name;
  std::string id_card;
  std::optional<int64_t> household_id;
};

// For each of disabled_nursing (nursing amount) and disabled_living (living amount): finds
// the holder's current records of the type (by resident id, else by a non-empty identity
// number, else skips the type). Below grade 2 they end today. Grade 1 or 2: the first is
// brought up to date, or a current record from today is inserted (also for a zero amount),
// with source "system" and the given source reference.
void sync_disability_subsidies(db::Connection& conn, const SubsidyHolder& holder,
                               const std::string& level, double nursing_amount,
                               double living_amount, const std::string& source_ref);

}  // namespace orvel
