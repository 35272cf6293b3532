/*
 * Supplies the data for the head-change and split wizards. It filters the living members offered,
 * picks the default choice, formats member, preview and candidate texts, and builds the confirm
 * body that echoes the previewed plan. It also lists the residents a split takes.
 */
#include "client/core/forms/household_wizards.h"

#include <algorithm>

#include "client/core/json_text.h"

namespace orvel::client {

std::vector<Json> living_members(const Json& members) {
  std::vector<Json> out;
  if (!members.is_array()) return out;
  for (const auto& member : members) {
    std::string status = member_text(member, "life_status");
    // Only "在世" or an empty status counts as living. Any other status, such as "去世", is left out.
    if (status.empty() || status == "在世") out.push_back(member);
  }
  return out;
}

std::string member_choice_text(const Json& member) {
  std::string relation = member_text(member, "relation");
  return "#" + std::to_string(as_number(member.value("id", Json()))) + " " +
         member_text(member, "name") + "（" + (relation.empty() ? "-" : relation) + "）";
}

size_t default_member(const std::vector<Json>& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    // The first member who is not the head is chosen, so the default new head is not the current
    // one. A list of heads only, or an empty list, gives 0, so callers must check for an empty
    // list before indexing.
    if (member_text(members[i], "relation") != "户主") return i;
  }
  return 0;
}

std::string head_preview_summary(const Json& preview) {
  return "关系预览：有绑定可推算 " +
         std::to_string(as_number(preview.value("linked_count", Json()))) + " 人，待确认 " +
         std::to_string(as_number(preview.value("needs_confirm_count", Json()))) + " 人（可改）";
}

std::string head_preview_line(const Json& item) {
  // is_new_head wins over needs_confirm. When neither is set, the item's source is shown.
  std::string tag = truthy(item.value("is_new_head", Json()))     ? "新户主"
                    : truthy(item.value("needs_confirm", Json())) ? "待确认"
                                                                  : member_text(item, "source");
  return member_text(item, "name") + "　原:" + member_text(item, "current_relation") + "　[" + tag +
         "]";
}

Json previewed_plan(const Json& entries, const char* relation_key) {
  Json plan = Json::array();
  if (!entries.is_array()) return plan;
  for (const auto& entry : entries) {
    // Each entry becomes an id and a relation read from relation_key. That key is
    // "suggested_relation" for the head change's items.
    plan.push_back(Json{{"id", as_number(entry.value("id", Json()))},
                        {"relation", member_text(entry, relation_key)}});
  }
  return plan;
}

Json head_change_body(long long new_head, const std::string& old_head_relation,
                      const std::string& detail, bool recalc,
                      const std::map<long long, std::string>& overrides, const Json& preview) {
  Json typed = Json::object();
  for (const auto& [id, relation] : overrides) {
    // Blank overrides are dropped. Ids become decimal string keys because JSON object keys are
    // strings, so {12: "子", 13: ""} gives {"12": "子"}.
    if (!relation.empty()) typed[std::to_string(id)] = relation;
  }
  // A blank relation for the old head is sent as "家属".
  return Json{{"new_head_resident_id", new_head},
              {"old_head_relation", old_head_relation.empty() ? "家属" : old_head_relation},
              {"detail", detail},
              {"recalc_from_links", recalc},
              {"relation_overrides", typed},
              {"expected_plan",
               previewed_plan(preview.value("items", Json::array()), "suggested_relation")}};
}

std::string split_candidate_text(const Json& candidate) {
  std::string text =
      member_text(candidate, "name") + "（" + member_text(candidate, "relation") + "）";
  std::string reason = member_text(candidate, "reason");
  if (!reason.empty()) text += "　·" + reason;
  return text;
}

std::vector<long long> split_take_ids(const std::vector<long long>& ticked, long long new_head) {
  std::vector<long long> ids = ticked;
  // The new head is appended at the end only when he is missing. Duplicates among the ticked ids
  // are kept as given.
  if (std::find(ids.begin(), ids.end(), new_head) == ids.end()) ids.push_back(new_head);
  return ids;
}

}  // namespace orvel::client
