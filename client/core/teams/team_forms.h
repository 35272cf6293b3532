#pragma once
// The cadre team rosters' data: each team's title and role choices, the grid choices of a grid
// worker, and what the add, edit and in-office dialogs send.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

struct TeamInfo {
  std::string type;   // team_type: "committee", "stationed", "finance", "grid"
  std::string title;  // "村委成员", ...
  std::vector<std::string> roles;
  std::string default_role;
};

// The team of type; the committee for an unknown type.
const TeamInfo& team_info(const std::string& type);

inline constexpr const char* kNoGrid = "（不挂网格）";

struct GridChoice {
  std::optional<long long> id;  // nothing: kNoGrid
  std::string label;
};

// kNoGrid first, then each grid by its name (else grid_name, else "网格#{id}").
std::vector<GridChoice> grid_choices(const std::vector<Json>& grids);

// The grid choices of a member's edit: grid_choices plus the member's own grid by its
// grid_name when it is not among them.
std::vector<GridChoice> grid_choices_with(const std::vector<Json>& grids, const Json& member);

// "在任" or "卸任" unless the member carries its is_current_label.
std::string member_status_text(const Json& member);

struct MemberSave {
  std::string refusal;  // empty: body is ready to send
  Json body;
};

// The fields the dialogs type: role_title, duty_desc, term_start, term_end, address, remark,
// and for an outside stationed cadre name, gender, phone. Terms are read as dates.

// Adding a resident to team: "请先选择居民" without one; the role (the team's default when
// empty), the typed address else the resident's, is_current true, the grid for grid workers.
MemberSave new_member(const TeamInfo& team, const Json* resident, const Json& fields,
                      std::optional<long long> grid_id);

// Adding a stationed cadre from outside the village by name: "请填写姓名" without one.
MemberSave new_outside_cadre(const Json& fields);

// Editing member of team: the member's resident, in-office state, and for an outside cadre
// (no resident) the typed name, gender and phone; the grid for grid workers.
MemberSave edited_member(const TeamInfo& team, const Json& member, const Json& fields,
                         std::optional<long long> grid_id);

// The member as stored with is_current flipped.
Json toggled_member(const Json& member);

// Whether member is a stationed cadre from outside the village (no resident behind him).
bool is_outside_cadre(const Json& member);

}  // namespace orvel::client
