#pragma once
// The buildings tree (楼栋树): houses grouped by building and unit, each with the households
// living in it (those in the recycle bin too). Read with one query for the whole village or
// county, never one per building or household. Shared by the route and its benchmark.

#include <string>
#include <vector>

#include "db/row.h"

namespace orvel {

// Every house with every household whose house it is (a house without one gives one row
// without a household), ordered by building, unit, door, then household id.
extern const char kBuildingsTreeSql[];

// The answer {"items": [{"building", "units": [{"unit", "rooms": [{"house_id", "room_no",
// "address", "households": [{"id", "household_no", "head_name"}]}]}]}]} from that query's rows:
// buildings under their name or "未分楼栋", units under theirs or "未分单元", one room per
// house, each in the order it first appears.
std::string buildings_tree_body(const std::vector<db::Row>& rows);

}  // namespace orvel
