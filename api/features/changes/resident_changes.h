#pragma once
// The writes a move or a death registration makes to a resident, shared by the single and the
// batch routes so both leave the resident in the same state.

#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"

namespace orvel {

struct Death {
  std::string date;  // YYYY-MM-DD
  std::string cause;
  std::string remark;
};

// The household id as history text: empty for none.
std::string id_text(std::optional<int64_t> id);

// The resident's name, relation, household, remembered household and life status.
std::optional<db::Row> find_resident(db::Connection& conn, int64_t id);

// Puts the resident into target (none: out of every household) with the relation.
void set_resident_household(db::Connection& conn, int64_t id, std::optional<int64_t> target,
                            const std::string& relation);

// "{lead} {date}", then "；原因：{cause}" and "；已从户籍户#{household}移出" when they apply.
std::string death_detail(const std::string& lead, const Death& death,
                         std::optional<int64_t> household);

// Registers the death: the resident leaves household for the register of the deceased and
// remembers it. The relation stays, so a revival puts him back as what he was.
void mark_deceased(db::Connection& conn, int64_t id, const Death& death,
                   std::optional<int64_t> household);

}  // namespace orvel
