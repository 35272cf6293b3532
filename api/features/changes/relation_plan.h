#pragma once
// Each member's relation to a (new) head worked out from the family links, for a head change
// and a split: what the preview shows and what the change applies. Both compute it inside
// their own transaction, so what is applied is computed from what is committed.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "features/changes/link_map.h"
#include "http/request_context.h"

namespace orvel {

struct ComputedRelation {
  std::string relation;  // empty when the links do not tell it
  std::string source;    // self, direct, reverse, sibling or none
  bool linked = false;
};

// The member's relation to the head: the head himself, a link from the head, the inverse of a
// link to the head, a shared parent; else nothing.
ComputedRelation compute_relation_to_head(const LinkMap& links, const Member& member,
                                          const Member& head);

struct PlanItem {
  Member member;
  std::string suggested_relation, source;
  bool linked = false, needs_confirm = false, is_new_head = false;
  Json to_json() const;
};

struct RelationPlan {
  std::vector<Member> members;  // the household's living members, in member order
  Member new_head;
  std::vector<PlanItem> items;  // one per member, in member order
  int linked_count() const;     // linked items other than the new head
  int needs_confirm_count() const;
};

// The plan for a new head of the household: 400 "本户无在世成员" when it has no living member,
// 400 "新户主必须是本户在世成员" when the new head is not one. An unlinked former head gets the
// fallback (blank: "家属"), any other unlinked member keeps his relation ("家属" when empty);
// both need confirming.
RelationPlan build_relation_plan(db::Connection& conn, int64_t household_id, int64_t new_head_id,
                                 const std::string& old_head_relation);

// The head, his spouses and his children, ascending.
std::vector<int64_t> default_take_along(const LinkMap& links, int64_t head_id);

// A relation to set on a member.
struct RelationUpdate {
  Member member;
  std::string relation;
};

// Sets each member's relation that differs (both trimmed, an empty one skipped) with a history
// entry "relation_change" carrying the detail. Returns {id, name, old, new} of each change.
Json apply_relation_updates(RequestContext& ctx, const std::vector<RelationUpdate>& updates,
                            const std::string& detail);

}  // namespace orvel
