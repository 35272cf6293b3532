#pragma once
// The head-change and split wizards' data: the living members offered, how a member and a
// preview row read, and what applying the previewed plan sends.

#include <map>
#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// The members of a dossier's list that are alive ("在世" or no status).
std::vector<Json> living_members(const Json& members);

// "#{id} {name}（{relation}）", "-" for an empty relation.
std::string member_choice_text(const Json& member);

// The member chosen first: the first who is not "户主", else the first (0 when empty).
size_t default_member(const std::vector<Json>& members);

// "关系预览：有绑定可推算 {linked_count} 人，待确认 {needs_confirm_count} 人（可改）".
std::string head_preview_summary(const Json& preview);

// A preview item's line and tag: "{name}　原:{current_relation}　[{tag}]", the tag being
// "新户主", "待确认" or the item's source.
std::string head_preview_line(const Json& item);

// The plan a preview showed, as the server checks it: [{"id", "relation"}] from the head
// change's items (their suggested relation) or the split's candidates (their relation).
Json previewed_plan(const Json& entries, const char* relation_key);

// The body of "确认变更": overrides maps a member id to the relation typed in its row (empty
// ones are left out).
Json head_change_body(long long new_head, const std::string& old_head_relation,
                      const std::string& detail, bool recalc,
                      const std::map<long long, std::string>& overrides, const Json& preview);

// A split candidate's check box: "{name}（{relation}）", then "　·{reason}" when there is one.
std::string split_candidate_text(const Json& candidate);

// The residents a split takes: the ticked ones, then the new head when he is not among them.
std::vector<long long> split_take_ids(const std::vector<long long>& ticked, long long new_head);

}  // namespace orvel::client
