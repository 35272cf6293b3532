#pragma once
// The household form's data and the small household dialogs: what a save sends, the allowance
// registers a new household joins, the group a choice names and the land area typed.

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// The group choice's entry for no group.
inline constexpr const char* kNoGroup = "未分组";

// A group choice's entry: "{id} · {name}".
std::string group_choice_text(const Json& group);

// The group a choice names: null for "未分组" (or anything without a leading number), else the
// number before "·" (so a typed "3 · 一组" or "3" works too).
Json group_choice_id(const std::string& choice);

// What a save of the household form sends: the household body, then, for each ticked register
// ("dibao_households", "tekun_households"), the body of its row once the household exists
// (household_id is filled in then).
struct HouseholdSave {
  Json body;
  std::vector<std::pair<std::string, Json>> registers;
  std::string refusal;
  std::string refused_field;
};
HouseholdSave household_save(const Json& entered);

// The land area typed in "户主耕地面积（亩）*": a number (empty is 0), never negative.
struct LandArea {
  double value = 0;
  std::string refusal;
};
LandArea land_area(const std::string& text);

// A number in its shortest form ("2.5", "3", "0").
std::string shortest_number(const Json& value);

}  // namespace orvel::client
