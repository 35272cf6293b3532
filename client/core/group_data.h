#pragma once
// The villager groups as the group form and the group windows see them: what a save sends, and
// how a household reads as one line.

#include <string>

#include "base/json.h"

namespace orvel::client {

// What a save of the group form sends, or why it sends nothing.
struct GroupSave {
  Json body;            // name, code, leader_name, phone, remark, sort_order
  std::string refusal;  // not empty: the sentence shown instead of sending
};

// The body of a save from the form as typed (name, code, leader_name, phone, sort_order,
// remark as texts): texts trimmed, sort_order a whole number that fits the register's column (0
// when empty). A blank name is refused with "请填写小组名称", any other order with
// "排序请填写整数".
GroupSave group_save(const Json& entered);

// A household of a group: "#{id}", household_no, head_name and house_address, two blanks apart.
std::string group_household_line(const Json& household);

// The title of a group's household window: "{name} · 户籍户（{total}）"; a group without a name
// is "村民小组#{id}".
std::string group_households_title(const Json& group, long long total);

// A household offered by the leader picker: "#{id} {household_no} {head_name} {address}", the
// address being the house's, else the household's own.
std::string leader_choice_line(const Json& household);

}  // namespace orvel::client
