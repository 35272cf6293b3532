// Head change and split of a household with every member's relation to the head worked out
// again from the family links: a preview first, then the change, computed anew inside its
// transaction. A caller that sends the preview's plan back (`expected_plan`) gets 409 when the
// household changed in between, so what is applied is what was shown.

#include <algorithm>
#include <set>

#include "base/text.h"
#include "db/sql_text.h"
#include "features/changes/relation_plan.h"
#include "features/modules.h"
#include "features/register/references.h"
#include "http/json_values.h"

namespace orvel {

namespace {

// Counted in UTF-8 characters, not bytes, for a relation override sent with a head change.
constexpr size_t kRelationChars = 32;
// Limits both a household number sent in the split body and one derived from the old number.
constexpr size_t kHouseholdNoChars = 64;

const Model kHeadPreviewQuery = {
    integer("new_head_id").required(),
    text("old_head_relation").def("家属"),
};

// relation_overrides maps a member id, written as a string, to the relation to store. It is only
// read when recalc_from_links is true.
const Model kHeadChangeBody = {
    integer("new_head_resident_id").required(),
    text("old_head_relation").def("家属"),
    text("detail").def(""),
    boolean("recalc_from_links").def(true),
    object("relation_overrides").def(Json::object()),
    list("expected_plan"),
};

const Model kSplitPreviewQuery = {integer("new_head_id").required()};

// The new head is always added to the take list, so the list may leave the head out.
const Model kSplitBody = {
    integer("new_head_resident_id").required(),
    list("take_resident_ids").of(FieldKind::kInt).min_size(1).required(),
    column_text("household_no", kHouseholdNoChars),
    id_ref("group_id"),
    text("detail").def(""),
    boolean("recalc_from_links").def(true),
    list("expected_plan"),
};

Response head_change_preview(RequestContext& ctx);
Response head_change(RequestContext& ctx);
Response split_preview(RequestContext& ctx);
Response split_household(RequestContext& ctx);

}  // namespace

// Previews need only a login, while the two writing routes need write access.
const RouteModule& household_split_routes() {
  static const RouteModule module{
      "household_split",
      {
          {"GET", "/api/households/{hid}/change-head-preview", Access::kLoggedIn,
           head_change_preview},
          {"POST", "/api/households/{hid}/change-head-recalc", Access::kWrite, head_change},
          {"GET", "/api/households/{hid}/split-preview", Access::kLoggedIn, split_preview},
          {"POST", "/api/households/{hid}/split", Access::kWrite, split_household},
      }};
  return module;
}

namespace {

// Member ids with a relation each, in member order: what a preview showed.
using PlanShape = std::vector<std::pair<int64_t, std::string>>;

// A household in the recycle bin answers 404 just like a missing one.
db::Row find_household(RequestContext& ctx) {
  auto row = ctx.db().query_one(
      "SELECT id, household_no, head_name, group_id FROM households "
      "WHERE id=%s AND deleted_at IS NULL",
      {ctx.path_id("hid")});
  if (!row) fail(404, "户籍户不存在");
  return *row;
}

// The plan the caller previewed, when it sent one: [{"id", "relation"}, ...].
std::optional<PlanShape> expected_plan(const Input& body) {
  // A missing or null plan skips the check, so callers that never previewed can still write.
  if (body.is_null("expected_plan")) return std::nullopt;
  PlanShape out;
  for (const auto& item : body["expected_plan"]) {
    // Anything other than an object carrying an integer id and a string relation is refused with
    // 422 before any write.
    auto id = item.is_object() ? item.find("id") : item.end();
    auto relation = item.is_object() ? item.find("relation") : item.end();
    if (id == item.end() || !id->is_number_integer() || relation == item.end() ||
        !relation->is_string()) {
      fail(422, "预览方案格式不正确，应为成员 id 与关系的列表");
    }
    out.emplace_back(id->get<int64_t>(), relation->get<std::string>());
  }
  return out;
}

// Compares whole vectors, so order counts as well as content. The same ids and relations in
// another order, or one relation with changed text, gives 409.
void require_as_previewed(const Input& body, const PlanShape& now) {
  auto expected = expected_plan(body);
  if (expected && *expected != now) fail(409, "户内成员已变化，请重新预览");
}

std::string name_or(const std::string& name, const char* fallback) {
  return name.empty() ? fallback : name;
}

// Relations to a head within the links, as the split sets them and its preview shows them: the
// head "户主", a linked member the computed relation, an unlinked one `unlinked` of his own.
template <typename Unlinked>
std::vector<std::pair<ComputedRelation, Member>> relations_to(const LinkMap& links,
                                                              const std::vector<Member>& members,
                                                              const Member& head,
                                                              Unlinked unlinked) {
  std::vector<std::pair<ComputedRelation, Member>> out;
  for (const auto& m : members) {
    auto computed = compute_relation_to_head(links, m, head);
    // The link-free fallback replaces only the relation, so source and linked still describe the
    // computation.
    if (!computed.linked) computed.relation = unlinked(m);
    out.emplace_back(std::move(computed), m);
  }
  return out;
}

std::string household_unlinked(const Member&) {
  return "家属";
}

// Keeps a member's own relation when the links say nothing. An empty relation, or a former "户主",
// becomes "家属".
std::string split_unlinked(const Member& m) {
  std::string current = trim(m.relation);
  return current.empty() || current == "户主" ? "家属" : current;
}

std::set<int64_t> ids_of(const std::vector<Member>& members) {
  std::set<int64_t> ids;
  for (const auto& m : members) ids.insert(m.id);
  return ids;
}

// ---- head change

Response head_change_preview(RequestContext& ctx) {
  // build_relation_plan does the work, so this preview and head_change run the same computation on
  // the same inputs.
  auto query = ctx.query(kHeadPreviewQuery);
  auto household = find_household(ctx);
  auto plan = build_relation_plan(ctx.db(), household.integer("id"), query.integer("new_head_id"),
                                  query.text("old_head_relation"));
  Json items = Json::array();
  for (const auto& item : plan.items) items.push_back(item.to_json());
  return Json{{"household_id", household.integer("id")},
              {"new_head_id", plan.new_head.id},
              {"new_head_name", plan.new_head.name},
              {"items", std::move(items)},
              {"linked_count", plan.linked_count()},
              {"needs_confirm_count", plan.needs_confirm_count()}};
}

// The override for a member: the text sent under his id, trimmed; empty when none.
std::string override_for(const Json& overrides, int64_t id) {
  // The key is the decimal id, so member 17 is looked up under "17". Null, object and array values
  // count as no override, while numbers and booleans are turned into text.
  auto it = overrides.find(std::to_string(id));
  if (it == overrides.end() || it->is_null() || it->is_structured()) return "";
  std::string relation = trim(json_text(*it));
  if (utf8_length(relation) > kRelationChars) fail(400, "与户主关系不能超过 32 个字符");
  return relation;
}

Response head_change(RequestContext& ctx) {
  auto body = ctx.body(kHeadChangeBody);
  auto household = find_household(ctx);
  int64_t hid = household.integer("id");
  auto plan = build_relation_plan(ctx.db(), hid, body.integer("new_head_resident_id"),
                                  body.text("old_head_relation"));
  // The compared shape is each member's id with the suggested relation, in plan order. The check
  // runs before any write, so a 409 leaves the household as it was.
  PlanShape shown;
  for (const auto& item : plan.items) shown.emplace_back(item.member.id, item.suggested_relation);
  require_as_previewed(body, shown);

  bool recalc = body.boolean("recalc_from_links");
  // A blank old_head_relation falls back to "家属". It is used only when recalculation is off.
  std::string fallback = trim(body.text("old_head_relation"));
  if (fallback.empty()) fallback = "家属";
  std::vector<RelationUpdate> updates;
  for (const auto& item : plan.items) {
    // Without recalculation only the head changes: the new head gets "户主", any other member
    // holding exactly "户主" gets the fallback, and everyone else is left out of the updates.
    if (!recalc) {
      if (item.is_new_head) {
        updates.push_back({item.member, "户主"});
      } else if (item.member.relation == "户主") {
        updates.push_back({item.member, fallback});
      }
      continue;
    }
    // An override beats the computed relation. For example, {"17": "女儿"} stores "女儿" for member 17
    // whatever the plan suggested, and that includes the new head.
    std::string chosen = override_for(body["relation_overrides"], item.member.id);
    if (chosen.empty()) chosen = item.is_new_head ? "户主" : item.suggested_relation;
    updates.push_back({item.member, chosen});
  }
  Json updated = apply_relation_updates(ctx, updates, "户主变更·按绑定重算");

  std::string old_name = household.text("head_name"), new_name = plan.new_head.name;
  // The stored head name follows the plan's new head, and the old name is kept for the change
  // record below.
  ctx.db().execute("UPDATE households SET head_name=%s WHERE id=%s", {new_name, hid});
  std::string detail = trim(body.text("detail"));
  if (detail.empty()) detail = "户主变更 " + old_name + " → " + new_name;
  ctx.record_change({"household", hid, "head_change", "head_name", old_name, new_name, detail});
  ctx.log("head_change", "household", hid, detail);
  return Json{{"ok", true},
              {"head_name", new_name},
              {"updated", std::move(updated)},
              {"needs_confirm_count", recalc ? plan.needs_confirm_count() : 0},
              {"recalc_from_links", recalc}};
}

// ---- split

// What a split preview shows of the members: ids and relations, in member order.
PlanShape members_shape(const std::vector<Member>& members) {
  // Stored relations, not computed ones, in household_members order, the same order and values the
  // split preview lists as candidates. A caller echoes those candidates as expected_plan.
  PlanShape out;
  for (const auto& m : members) out.emplace_back(m.id, m.relation);
  return out;
}

Json plan_json(const std::vector<std::pair<ComputedRelation, Member>>& relations) {
  Json out = Json::array();
  for (const auto& [computed, m] : relations) {
    out.push_back({{"id", m.id},
                   {"name", m.name},
                   {"suggested_relation", computed.relation},
                   {"source", computed.source},
                   {"linked", computed.linked}});
  }
  return out;
}

Response split_preview(RequestContext& ctx) {
  auto query = ctx.query(kSplitPreviewQuery);
  auto household = find_household(ctx);
  auto& conn = ctx.db();
  auto members = household_members(conn, household.integer("id"), true);
  // The new head must be a living member of this household, else 400.
  const Member* head = find_member(members, query.integer("new_head_id"));
  if (!head) fail(400, "新户主必须是本户在世成员");
  auto links = LinkMap::among(conn, members);
  auto take = default_take_along(links, head->id);
  std::set<int64_t> taken(take.begin(), take.end());
  auto spouses = links.spouses_of(head->id), children = links.children_of(head->id);

  Json candidates = Json::array();
  std::vector<Member> leaving, staying;
  for (const auto& m : members) {
    // The reason only labels a candidate. What is taken by default comes from default_take_along.
    std::string reason = m.id == head->id       ? "新户主"
                         : spouses.count(m.id)  ? "配偶"
                         : children.count(m.id) ? "子女"
                                                : "";
    candidates.push_back({{"id", m.id},
                          {"name", m.name},
                          {"gender", m.gender},
                          {"relation", m.relation},
                          {"default_take", taken.count(m.id) > 0},
                          {"reason", reason}});
    (taken.count(m.id) ? leaving : staying).push_back(m);
  }
  // Leaving members are listed by ascending id, so the new household's plan does not keep the
  // "户主"-first order of members.
  std::sort(leaving.begin(), leaving.end(),
            [](const Member& a, const Member& b) { return a.id < b.id; });
  // Links are cut down to the leaving members, so a link to someone who stays cannot shape a
  // relation in the new household.
  auto new_plan = relations_to(links.restricted_to(taken), leaving, *head, household_unlinked);

  const Member* current = current_head(members);
  bool head_leaving = current && taken.count(current->id);
  Json remain_plan = Json::array();
  // The remaining plan is shown only when someone stays and the old head stays with them.
  // Otherwise it is an empty array.
  if (!staying.empty() && current && !head_leaving) {
    remain_plan = plan_json(
        relations_to(links.restricted_to(ids_of(staying)), staying, *current, household_unlinked));
  }
  // The suggestion is the old number, a hyphen, then the head's name, or "分户" when the name is
  // blank; for example "12" becomes "12-分户". A blank old number suggests nothing.
  std::string number = trim(household.text("household_no"));
  Json household_json{{"id", household.integer("id")},
                      {"household_no", household.text("household_no")},
                      {"head_name", household.text("head_name")},
                      {"group_id", value_to_json(household["group_id"], "group_id")}};
  return Json{
      {"household", std::move(household_json)},
      {"new_head_id", head->id},
      {"candidates", std::move(candidates)},
      {"default_take_ids", take},
      {"new_household_plan", plan_json(new_plan)},
      {"remain_plan", std::move(remain_plan)},
      {"old_head_leaving", head_leaving},
      {"suggested_household_no", number.empty() ? "" : number + "-" + name_or(head->name, "分户")},
  };
}

// Sets the relations of a household's members to its head: with history entries when
// recalculating, else only the head becomes "户主" and (when `former_heads`) anybody else
// holding "户主" becomes "家属", without entries.
Json set_relations(RequestContext& ctx, const std::vector<Member>& members, const Member& head,
                   bool recalc, bool former_heads, const std::string& detail) {
  // Recalculation reads the links afresh among the given members, after the move, and falls back
  // with split_unlinked for unlinked members.
  if (recalc) {
    std::vector<RelationUpdate> updates;
    for (auto& [computed, m] :
         relations_to(LinkMap::among(ctx.db(), members), members, head, split_unlinked)) {
      updates.push_back({m, computed.relation});
    }
    return apply_relation_updates(ctx, updates, detail);
  }
  // Without recalculation each member gets at most one direct UPDATE and no history entry, and the
  // result is an empty array.
  for (const auto& m : members) {
    if (m.id == head.id && m.relation != "户主") {
      ctx.db().execute("UPDATE residents SET relation='户主' WHERE id=%s", {m.id});
    } else if (former_heads && m.id != head.id && m.relation == "户主") {
      ctx.db().execute("UPDATE residents SET relation='家属' WHERE id=%s", {m.id});
    }
  }
  return Json::array();
}

std::string new_household_no(const Input& body, const db::Row& household, int64_t hid,
                             const Member& head) {
  // A number sent by the caller wins as it is, after trimming.
  std::string number = trim(body.text("household_no"));
  if (!number.empty()) return number;
  std::string old = trim(household.text("household_no"));
  // With no old number, household 7 and head 42 give "FH7-42".
  if (old.empty()) return "FH" + std::to_string(hid) + "-" + std::to_string(head.id);
  number = old + "-" + name_or(head.name, "分户");
  // Only the derived number is measured here. The caller then has to send a shorter one.
  if (utf8_length(number) > kHouseholdNoChars) {
    fail(400, "新户号过长（最多 64 个字符），请填写新户号");
  }
  return number;
}

Response split_household(RequestContext& ctx) {
  auto body = ctx.body(kSplitBody);
  int64_t head_id = body.integer("new_head_resident_id");
  // The set removes duplicates and sorts the ids, so the head appears once and moves happen in
  // ascending id order.
  std::set<int64_t> taken_set{head_id};
  for (const auto& id : body["take_resident_ids"]) taken_set.insert(id.get<int64_t>());
  std::vector<int64_t> taken(taken_set.begin(), taken_set.end());

  auto household = find_household(ctx);
  int64_t hid = household.integer("id");
  auto& conn = ctx.db();
  auto members = household_members(conn, hid, true);
  for (int64_t id : taken) {
    if (!find_member(members, id)) fail(400, "成员 #" + std::to_string(id) + " 不在本户或不在世");
  }
  // Every taken id was just checked to be a living member, so equal sizes means everyone would
  // leave. With 3 living members, taking 3 is refused.
  if (taken.size() >= members.size()) fail(400, "不能把本户全部人带走，请至少留一人在原户");
  // The plan check comes after the membership checks, so an id outside the household gives 400
  // rather than 409.
  require_as_previewed(body, members_shape(members));
  // Copied because the member vector is read again below. find_member cannot fail here, since the
  // head is in the taken set checked above.
  const Member head = *find_member(members, head_id);
  std::string number = new_household_no(body, household, hid, head);
  // Only households outside the bin block the number.
  if (conn.query_one("SELECT id FROM households WHERE household_no=%s AND deleted_at IS NULL",
                     {number})) {
    fail(400, "户号已存在：" + number);
  }
  auto group = json_id(body["group_id"]);
  if (group) {
    require_reference(conn, Reference::kGroup, group);
  }
  // Without a valid group in the body, the new household keeps the old household's group.
  db::Value group_value = group ? db::Value(*group) : household["group_id"];

  // Every check is above: from here on the split writes.
  int64_t new_id = conn.execute(
                           "INSERT INTO households (house_id, household_no, head_name, remark, "
                           "group_id) VALUES (NULL, %s, %s, %s, %s)",
                           {number, head.name, "由户#" + std::to_string(hid) + "分户", group_value})
                       .lastrowid.value_or(0);
  db::Params in_args;
  for (int64_t id : taken) {
    const Member& m = *find_member(members, id);
    // Each moved member gets a move-out entry on the old household and a move-in entry on the new
    // one.
    conn.execute("UPDATE residents SET household_id=%s WHERE id=%s", {new_id, id});
    ctx.record_change({"household", hid, "move_out", "member", m.name, "", "分户迁出"});
    ctx.record_change({"household", new_id, "move_in", "member", "", m.name, "分户迁入"});
    in_args.emplace_back(id);
  }
  std::string in_list = placeholders(in_args.size());
  // The parameters are the new id followed by the moved ids twice, once for each IN list. Only
  // links with both ends among the moved members follow them, and links reaching someone who stays
  // keep their household.
  db::Params link_args{new_id};
  link_args.insert(link_args.end(), in_args.begin(), in_args.end());
  link_args.insert(link_args.end(), in_args.begin(), in_args.end());
  conn.execute("UPDATE resident_links SET household_id=%s WHERE resident_id IN (" + in_list +
                   ") AND related_id IN (" + in_list + ")",
               link_args);

  bool recalc = body.boolean("recalc_from_links");
  // Members are read again after the move. former_heads set to true turns any moved "户主" other
  // than the new head into "家属".
  set_relations(ctx, household_members(conn, new_id, true), head, recalc, true,
                "分户·新户关系重算");
  auto remaining = household_members(conn, hid, true);
  const Member* current = current_head(remaining);
  // The size check above leaves at least one living member, so front() has an element. Without a
  // "户主", the lowest-id remaining member becomes the head.
  const Member remain_head = current ? *current : remaining.front();
  Json remain_updated =
      set_relations(ctx, remaining, remain_head, recalc, false, "分户·原户关系重算");
  // The old household's stored head name follows whoever heads the remaining members now, even
  // when the old head stayed.
  conn.execute("UPDATE households SET head_name=%s WHERE id=%s", {remain_head.name, hid});

  std::string detail = trim(body.text("detail"));
  if (detail.empty()) {
    detail = "分户：" + head.name + " 等" + std::to_string(taken.size()) + "人 → 新户#" +
             std::to_string(new_id);
  }
  // The split is recorded on the old household, and the creation is recorded on the new one, with
  // the same detail text.
  ctx.record_change({"household", hid, "split", "household", std::to_string(hid),
                     std::to_string(new_id), detail});
  ctx.record_change({"household", new_id, "create", "household", "", number, detail});
  ctx.log("split", "household", hid, detail);
  return Json{{"ok", true},
              {"old_household_id", hid},
              {"new_household_id", new_id},
              {"household_no", number},
              {"head_name", head.name},
              {"taken", taken},
              {"remain_updated", std::move(remain_updated)}};
}

}  // namespace

}  // namespace orvel
