#include "features/register/resident_search.h"

#include "base/pinyin.h"
#include "db/name_pinyin.h"

namespace orvel {

std::optional<db::SqlPart> residents_found(std::string_view q, bool plain) {
  std::string sql;
  db::Params args;
  auto add = [&](const std::string& select, const db::Params& values) {
    sql += (sql.empty() ? "" : " UNION ") + select;
    args.insert(args.end(), values.begin(), values.end());
  };
  // Ids of the table whose column holds q: nothing when the index cannot serve it.
  auto containing = [&](const char* table, const char* column) {
    return db::ids_containing(db::gram_field(table, column), q);
  };
  auto name = containing("residents", "name");
  auto head = containing("households", "head_name");
  auto address = containing("houses", "address");
  auto room = containing("houses", "room_no");
  auto group = containing("village_groups", "name");
  if (!name || !head || !address || !room || !group) return std::nullopt;
  // The residents of households, each chosen by a statement of their own.
  auto of_households = [&](const std::string& condition, const db::SqlPart& part) {
    add("SELECT r2.id FROM residents r2 JOIN households h2 ON h2.id = r2.household_id WHERE " +
            condition + " IN (" + part.sql + ")",
        part.args);
  };
  for (const auto& part : *name) add(part.sql, part.args);
  if (plain) {
    for (const char* column : {"id_card", "phone"}) {
      auto number = containing("residents", column);
      if (!number) return std::nullopt;
      for (const auto& part : *number) add(part.sql, part.args);
    }
  } else {
    add("SELECT id FROM residents WHERE id_card = %s", {std::string(q)});
    add("SELECT id FROM residents WHERE phone = %s", {std::string(q)});
  }
  for (const auto& part : *head) {
    add("SELECT r2.id FROM residents r2 WHERE r2.household_id IN (" + part.sql + ")", part.args);
  }
  for (const auto* house : {&*address, &*room}) {
    for (const auto& part : *house) of_households("h2.house_id", part);
  }
  for (const auto& part : *group) of_households("h2.group_id", part);
  if (auto pinyin = pinyin_query(q)) {
    db::Params range;
    for (auto& arg : db::pinyin_match_args(*pinyin)) range.emplace_back(std::move(arg));
    add("SELECT r2.id FROM residents r2 WHERE " + db::pinyin_match("r2.name"), range);
    add("SELECT r2.id FROM residents r2 JOIN households h2 ON h2.id = r2.household_id WHERE " +
            db::pinyin_match("h2.head_name"),
        range);
  }
  // Joined as a table of its own, read once: inside IN, MySQL read the union again for every
  // resident.
  return db::SqlPart{" JOIN (" + sql + ") found ON found.id = r.id", args};
}

}  // namespace orvel
