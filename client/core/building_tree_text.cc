/*
 * Builds the building tree's node labels from its JSON nodes, reading each field with member_text.
 */
#include "client/core/building_tree_text.h"

#include "client/core/json_text.h"

namespace orvel::client {

std::string building_title(const Json& building) {
  return member_text(building, "building") + "栋";
}

std::string unit_title(const Json& unit) {
  return member_text(unit, "unit") + "单元";
}

std::string room_title(const Json& room) {
  std::string number = member_text(room, "room_no");
  // An empty room_no is replaced by house_id, so a room always shows some identifier.
  return "室 " + (number.empty() ? member_text(room, "house_id") : number);
}

std::string room_households(const Json& room) {
  std::string text;
  auto it = room.find("households");
  if (it != room.end() && it->is_array()) {
    for (const auto& household : *it) {
      // The first household starts with "#"; each later one adds "；#". A household with id 7 and
      // head name Li adds "#7", then its household_no, then "Li".
      text += (text.empty() ? "#" : "；#") + member_text(household, "id") + " " +
              member_text(household, "household_no") + " " + member_text(household, "head_name");
    }
  }
  // A missing or non-array households member counts as vacant.
  return text.empty() ? "空置" : text;
}

std::string household_leaf(const Json& household) {
  return "户 #" + member_text(household, "id") + " " + member_text(household, "head_name");
}

}  // namespace orvel::client
