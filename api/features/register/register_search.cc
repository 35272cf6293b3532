#include "features/register/register_search.h"

#include <vector>

#include "base/pinyin.h"
#include "db/name_pinyin.h"

namespace orvel {

namespace {

// How a list reaches its rows from households h2: the id it selects, the joins from h2 to them,
// and its select of them before a condition on h2.
struct FromHouseholds {
  const char* id;
  const char* members;
  const char* select;
};
const FromHouseholds kResidentsOfHouseholds = {
    "r2.id", " STRAIGHT_JOIN residents r2 ON r2.household_id = h2.id",
    "SELECT r2.id FROM residents r2 JOIN households h2 ON h2.id = r2.household_id WHERE "};
const FromHouseholds kHouseholds = {"h2.id", "", "SELECT h2.id FROM households h2 WHERE "};

// The statements whose ids together are the rows found, each a statement of its own.
struct Found {
  std::string sql;
  db::Params args;

  void add(const std::string& select, const db::Params& values) {
    sql += (sql.empty() ? "" : " UNION ") + select;
    args.insert(args.end(), values.begin(), values.end());
  }
  void add(const std::vector<db::SqlPart>& parts) {
    for (const auto& part : parts) add(part.sql, part.args);
  }
  // The list's rows of the households whose column is among the ids the part finds. Each part
  // matched before anything is joined to it: MySQL would otherwise join every household of a
  // house holding a common piece of q, and their members, before reading the house's value.
  void add_through(const db::SqlPart& part, const char* column, const FromHouseholds& list) {
    add(std::string("SELECT ") + list.id + " FROM (" + part.sql +
            ") hs STRAIGHT_JOIN households h2 ON h2." + column + " = hs.id" + list.members,
        part.args);
  }
  // Rows whose name column (in the select before it) begins with the pinyin q spells.
  void add_pinyin(const std::string& select_where, const std::string& column, std::string_view q) {
    auto pinyin = pinyin_query(q);
    if (!pinyin) return;
    db::Params range;
    for (auto& arg : db::pinyin_match_args(*pinyin)) range.emplace_back(std::move(arg));
    add(select_where + db::pinyin_match(column), range);
  }
  // Read as a table of its own (PagedList::found_by): inside IN, MySQL read the union again for
  // every row of the list.
  db::SqlPart statement() const { return {sql, args}; }
};

std::optional<std::vector<db::SqlPart>> containing(const char* table, const char* column,
                                                   std::string_view q) {
  return db::ids_containing(db::gram_field(table, column), q);
}

// The list's rows of the households whose own columns of those given, house or group hold q,
// or whose head's name has q's pinyin. False when the index cannot serve q.
bool add_households(Found& found, const FromHouseholds& list, std::string_view q,
                    std::initializer_list<const char*> own_columns) {
  std::vector<std::pair<const char*, db::SqlPart>> sources;
  auto source = [&](const char* chosen_by, const char* table, const char* column) {
    auto parts = containing(table, column, q);
    if (!parts) return false;
    for (auto& part : *parts) sources.emplace_back(chosen_by, std::move(part));
    return true;
  };
  for (const char* column : own_columns) {
    if (!source("id", "households", column)) return false;
  }
  if (!source("house_id", "houses", "address") || !source("house_id", "houses", "room_no") ||
      !source("group_id", "village_groups", "name")) {
    return false;
  }
  for (const auto& [chosen_by, part] : sources) found.add_through(part, chosen_by, list);
  found.add_pinyin(list.select, "h2.head_name", q);
  return true;
}

}  // namespace

std::optional<db::SqlPart> residents_found(std::string_view q, bool plain) {
  Found found;
  auto name = containing("residents", "name", q);
  if (!name) return std::nullopt;
  found.add(*name);
  if (plain) {
    for (const char* column : {"id_card", "phone"}) {
      auto number = containing("residents", column, q);
      if (!number) return std::nullopt;
      found.add(*number);
    }
  } else {
    found.add("SELECT id FROM residents WHERE id_card = %s", {std::string(q)});
    found.add("SELECT id FROM residents WHERE phone = %s", {std::string(q)});
  }
  if (!add_households(found, kResidentsOfHouseholds, q, {"head_name"})) {
    return std::nullopt;
  }
  found.add_pinyin("SELECT r2.id FROM residents r2 WHERE ", "r2.name", q);
  return found.statement();
}

std::optional<db::SqlPart> households_found(std::string_view q) {
  Found found;
  if (!add_households(found, kHouseholds, q, {"household_no", "head_name", "actual_address"})) {
    return std::nullopt;
  }
  return found.statement();
}

std::optional<db::SqlPart> houses_found(std::string_view q) {
  Found found;
  for (const char* column : {"building", "unit", "room_no", "address"}) {
    auto parts = containing("houses", column, q);
    if (!parts) return std::nullopt;
    found.add(*parts);
  }
  return found.statement();
}

}  // namespace orvel
