#pragma once
// The texts of the building tree's nodes, from GET /api/buildings/tree.

#include <string>

#include "base/json.h"

namespace orvel::client {

// "{building}栋", "{unit}单元".
std::string building_title(const Json& building);
std::string unit_title(const Json& unit);
// "室 {room_no}", the house id standing in for a missing room number.
std::string room_title(const Json& room);
// The room's households as "#{id} {household_no} {head_name}" joined by "；", or "空置".
std::string room_households(const Json& room);
// A household under its room: "户 #{id} {head_name}".
std::string household_leaf(const Json& household);

}  // namespace orvel::client
