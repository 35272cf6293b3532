#pragma once
// The family-link dialogs' data: how a candidate reads, which one is offered first, the
// relation choices for a candidate, and how a smart suggestion reads.

#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// "#{id} {name}（{relation_to_head}）" with " ·已关联" or " ·建议:{suggested_relation}".
std::string link_candidate_text(const Json& candidate);

// The candidate offered first: the first with a suggestion, else the first (0 when none).
size_t default_link_candidate(const Json& candidates);

// The relation choices for a candidate: the options (a suggestion that is not among them is put
// first), and the one chosen: the suggestion, else "子" when offered, else the first.
struct LinkRelations {
  std::vector<std::string> choices;
  std::string chosen;
  std::string hint;  // "已按与户主关系预填：{s}" or "无自动建议，请手动选择关系"
};
LinkRelations link_relations(const Json& options, const Json& candidate);

// "{name}　→　{relation}　（对方户内关系：{relation_to_head}）".
std::string suggestion_text(const Json& suggestion);

}  // namespace orvel::client
