/*
 * Turns family-link candidate and suggestion JSON into display text, and picks defaults for the
 * link dialog. default_link_candidate and link_relations both key on suggested_relation, so the
 * candidate offered first is one whose relation comes prefilled.
 */
#include "client/core/dossier/family_text.h"

#include <algorithm>

#include "client/core/json_text.h"

namespace orvel::client {

std::string link_candidate_text(const Json& candidate) {
  std::string relation = member_text(candidate, "relation_to_head");
  std::string text = "#" + member_text(candidate, "id") + " " + member_text(candidate, "name") +
                     "（" + (relation.empty() ? "-" : relation) + "）";
  std::string suggested = member_text(candidate, "suggested_relation");
  // An existing link outranks a suggestion, so a linked candidate never shows its suggested
  // relation.
  if (truthy(candidate.value("already_linked", Json()))) {
    text += " ·已关联";
  } else if (!suggested.empty()) {
    text += " ·建议:" + suggested;
  }
  return text;
}

size_t default_link_candidate(const Json& candidates) {
  if (!candidates.is_array()) return 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!member_text(candidates[i], "suggested_relation").empty()) return i;
  }
  return 0;
}

LinkRelations link_relations(const Json& options, const Json& candidate) {
  LinkRelations out;
  if (options.is_array()) {
    for (const auto& option : options) out.choices.push_back(json_text(option));
  }
  // Options that are not an array, or an empty array, fall back to the built-in list of eight
  // relations.
  if (out.choices.empty()) out.choices = {"配偶", "子", "女", "父", "母", "兄弟", "姐妹", "其他"};
  std::string suggested = member_text(candidate, "suggested_relation");
  auto has = [&out](const std::string& word) {
    return std::find(out.choices.begin(), out.choices.end(), word) != out.choices.end();
  };
  if (!suggested.empty()) {
    // A suggestion outside the choices is inserted at the front, so the chosen value is always
    // among the choices.
    if (!has(suggested)) out.choices.insert(out.choices.begin(), suggested);
    out.chosen = suggested;
    out.hint = "已按与户主关系预填：" + suggested;
  } else {
    out.chosen = has("子") ? "子" : out.choices.front();
    out.hint = "无自动建议，请手动选择关系";
  }
  return out;
}

std::string suggestion_text(const Json& suggestion) {
  return member_text(suggestion, "name") + "　→　" + member_text(suggestion, "relation") +
         "　（对方户内关系：" + member_text(suggestion, "relation_to_head") + "）";
}

}  // namespace orvel::client
