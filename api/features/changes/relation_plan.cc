/*
 * Works out each living member's relation to a chosen head from the family links, turns the
 * results into a plan of suggested relations, and writes chosen relations back with history.
 * compute_relation_to_head tries four cases in order: the head himself, a link from the head, the
 * inverse of a link to the head, then a shared parent. build_relation_plan runs it once per
 * member. When no link answers, it falls back to the old-head relation or to the member's current
 * relation. apply_relation_updates is the write step, and it records a relation_change only where
 * the trimmed relation really differs.
 */
#include "features/changes/relation_plan.h"

#include <algorithm>

#include "base/relations.h"
#include "base/text.h"

namespace orvel {

ComputedRelation compute_relation_to_head(const LinkMap& links, const Member& member,
                                          const Member& head) {
  // The identity test comes first, so the head is never given a link or sibling label for himself.
  if (member.id == head.id) return {"户主", "self", true};
  // The head→member link is read first and the member→head link second, so when both directions
  // are stored the direct one wins; the reverse one is inverted using both genders.
  if (auto r = links.relation(head.id, member.id); !r.empty()) return {r, "direct", true};
  if (auto r = links.relation(member.id, head.id); !r.empty()) {
    return {inverse_relation(r, member.gender, head.gender), "reverse", true};
  }
  // A single shared parent is enough, so half-siblings also get the sibling label.
  auto heads_parents = links.parents_of(head.id);
  for (int64_t parent : links.parents_of(member.id)) {
    if (heads_parents.count(parent))
      return {sibling_label(gender_of(member.gender)), "sibling", true};
  }
  return {"", "none", false};
}

Json PlanItem::to_json() const {
  return Json{{"id", member.id},
              {"name", member.name},
              {"gender", member.gender},
              {"current_relation", trim(member.relation)},
              {"suggested_relation", suggested_relation},
              {"source", source},
              {"linked", linked},
              {"needs_confirm", needs_confirm},
              {"is_new_head", is_new_head}};
}

// The new head's own item is linked with source self, so it is excluded here; a head plus two
// linked members and one unlinked member gives 2.
int RelationPlan::linked_count() const {
  return static_cast<int>(std::count_if(
      items.begin(), items.end(), [](const PlanItem& i) { return i.linked && !i.is_new_head; }));
}

int RelationPlan::needs_confirm_count() const {
  return static_cast<int>(
      std::count_if(items.begin(), items.end(), [](const PlanItem& i) { return i.needs_confirm; }));
}

RelationPlan build_relation_plan(db::Connection& conn, int64_t household_id, int64_t new_head_id,
                                 const std::string& old_head_relation) {
  RelationPlan plan;
  plan.members = household_members(conn, household_id, true);
  if (plan.members.empty()) fail(400, "本户无在世成员");
  const Member* head = find_member(plan.members, new_head_id);
  if (!head) fail(400, "新户主必须是本户在世成员");
  plan.new_head = *head;
  std::string fallback = trim(old_head_relation);
  if (fallback.empty()) fallback = "家属";
  auto links = LinkMap::among(conn, plan.members);
  for (const auto& m : plan.members) {
    PlanItem item;
    item.member = m;
    item.is_new_head = m.id == new_head_id;
    auto computed = compute_relation_to_head(links, m, *head);
    if (computed.linked) {
      item.suggested_relation = computed.relation;
      item.source = computed.source;
      item.linked = true;
    } else if (m.relation == "户主") {
      // A former head whom the links cannot place takes the caller's fallback instead of keeping
      // the head relation, which now belongs to the new head.
      item.suggested_relation = fallback;
      item.source = "fallback_old_head";
      item.needs_confirm = true;
    } else {
      // Any other unplaced member keeps his trimmed relation, and a blank one becomes 家属.
      std::string current = trim(m.relation);
      item.suggested_relation = current.empty() ? "家属" : current;
      item.source = "keep";
      item.needs_confirm = true;
    }
    plan.items.push_back(std::move(item));
  }
  return plan;
}

std::vector<int64_t> default_take_along(const LinkMap& links, int64_t head_id) {
  std::set<int64_t> ids = links.spouses_of(head_id);
  // The children are merged into the spouse set; std::set keeps ids unique and sorted, so the
  // returned vector is ascending with no duplicates.
  ids.merge(links.children_of(head_id));
  // The head goes in last; if a link already listed him, the set ignores the duplicate.
  ids.insert(head_id);
  return {ids.begin(), ids.end()};
}

Json apply_relation_updates(RequestContext& ctx, const std::vector<RelationUpdate>& updates,
                            const std::string& detail) {
  Json applied = Json::array();
  for (const auto& u : updates) {
    std::string relation = trim(u.relation), old = trim(u.member.relation);
    // A blank or unchanged relation skips both the UPDATE and the history entry, so the returned
    // array holds only real changes.
    if (relation.empty() || relation == old) continue;
    ctx.db().execute("UPDATE residents SET relation=%s WHERE id=%s", {relation, u.member.id});
    ctx.record_change(
        {"resident", u.member.id, "relation_change", "relation", old, relation, detail});
    applied.push_back(
        {{"id", u.member.id}, {"name", u.member.name}, {"old", old}, {"new", relation}});
  }
  return applied;
}

}  // namespace orvel
