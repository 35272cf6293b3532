// Family links (亲属绑定): what two residents are to each other, stated by staff or suggested
// from both persons' relations to the head of their household. The family view shows a
// resident's linked relatives in six groups with what can be inferred (grandchildren through
// his children, household members by their relations to the head). Every read here is one query
// per kind of row, never one per pair.

#include <algorithm>
#include <map>
#include <set>

#include "base/masking.h"
#include "base/relations.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/changes/link_map.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// Only online is read here; together with the user it goes to can_see_plain, whose answer decides
// whether person_json masks identity numbers and phones.
const Model kFamilyQuery = {boolean("online").def(true)};

// related_id and relation are required. relation is trimmed later and rejected if nothing remains,
// so max_len bounds the raw text. create_reverse defaults to true, so a link is written both ways
// unless the caller turns it off.
const Model kLinkBody = {
    integer("related_id").required(),
    text("relation").required().max_len(32),
    column_text("remark", 500),
    boolean("create_reverse").def(true),
};

// By default, deleting a link also deletes the links in the opposite direction.
const Model kUnlinkQuery = {boolean("also_reverse").def(true)};
// The suggestion routes only report unless apply is true; with apply they also write the links.
const Model kApplyQuery = {boolean("apply").def(false)};

// Declared ahead so the route table below can name them; they are defined after it.
Response family_view(RequestContext& ctx);
Response create_link(RequestContext& ctx);
Response delete_link(RequestContext& ctx);
Response smart_suggest(RequestContext& ctx);
Response suggest_for_household(RequestContext& ctx);

}  // namespace

// Reading the family view needs only a login, while the four routes that write or delete links
// need write access.
const RouteModule& family_link_routes() {
  static const RouteModule module{
      "family_links",
      {
          {"GET", "/api/residents/{rid}/family", Access::kLoggedIn, family_view},
          {"POST", "/api/residents/{rid}/family-links", Access::kWrite, create_link},
          {"DELETE", "/api/family-links/{link_id}", Access::kWrite, delete_link},
          {"POST", "/api/residents/{rid}/family-links/smart-suggest", Access::kWrite,
           smart_suggest},
          {"POST", "/api/households/{hid}/family-links/suggest-from-relations", Access::kWrite,
           suggest_for_household},
      }};
  return module;
}

namespace {

// Every person query selects these columns, so person_json reads rows from the resident lookup,
// the link joins and the member list alike.
constexpr const char kPersonColumns[] =
    "r.id, r.name, r.gender, r.relation, r.household_id, r.life_status, r.birth_date, r.id_card, "
    "r.phone, r.ethnicity, r.education, r.identity_info, r.work_info";

// The order of the direct links in the family view.
constexpr std::string_view kLinkOrder[] = {"配偶", "夫",   "妻",     "父",   "母",
                                           "子",   "女",   "兄弟",   "姐妹", "孙子",
                                           "孙女", "外孙", "外孙女", "其他"};

// Gives the relation's position in kLinkOrder. A relation not in the list gets the array size, 14,
// and sorts after 其他. For example, 配偶 ranks 0 and 母 ranks 4.
size_t link_rank(const std::string& relation) {
  auto it = std::find(std::begin(kLinkOrder), std::end(kLinkOrder), relation);
  return static_cast<size_t>(it - std::begin(kLinkOrder));
}

// Residents in the recycle bin count as absent, so a deleted or unknown id fails the request with
// 404.
db::Row find_resident(db::Connection& conn, int64_t id) {
  auto row = conn.query_one(std::string("SELECT ") + kPersonColumns +
                                " FROM residents r WHERE r.id=%s AND r.deleted_at IS NULL",
                            {id});
  if (!row) fail(404, "居民不存在");
  return *row;
}

// An empty gender shows as 未知 and an empty life status as 在世. The birth date keeps its first ten
// characters, so 2001-05-03 12:00:00 becomes 2001-05-03.
Json person_json(const db::Row& r, bool plain) {
  std::string gender = r.text("gender"), status = r.text("life_status");
  return Json{{"id", r.integer("id")},
              {"name", r.text("name")},
              {"gender", gender.empty() ? "未知" : gender},
              {"relation_to_head", r.text("relation")},
              {"household_id", value_to_json(r["household_id"], "household_id")},
              {"life_status", status.empty() ? "在世" : status},
              {"birth_date", r.text("birth_date").substr(0, 10)},
              {"id_card", mask_id_card(r.text("id_card"), plain)},
              {"phone", mask_phone(r.text("phone"), plain)},
              {"ethnicity", r.text("ethnicity")},
              {"education", r.text("education")},
              {"identity_info", r.text("identity_info")},
              {"work_info", r.text("work_info")}};
}

// The household's residents outside the recycle bin with every column the view shows, those
// whose relation is exactly "户主" first.
std::vector<db::Row> member_rows(db::Connection& conn, int64_t household_id) {
  // Within the head group and within the others, rows follow ascending id.
  return conn.query(std::string("SELECT ") + kPersonColumns +
                        " FROM residents r WHERE r.household_id=%s AND r.deleted_at IS NULL "
                        "ORDER BY CASE WHEN r.relation = '户主' THEN 0 ELSE 1 END, r.id",
                    {household_id});
}

// ---- family view

Response family_view(RequestContext& ctx) {
  int64_t rid = ctx.path_id("rid");
  bool plain = Facilities::can_see_plain(ctx.user(), ctx.query(kFamilyQuery).boolean("online"));
  auto& conn = ctx.db();
  // me supplies the household and the relation to the head that the member inferences below start
  // from.
  auto me = find_resident(conn, rid);

  // Loads the resident's outgoing links, each joined with the linked person. Links to residents in
  // the recycle bin drop out in the join. The rows come unordered, hence the sort that follows.
  auto direct = conn.query(std::string("SELECT l.id AS link_id, l.relation AS link_relation, "
                                       "l.remark AS link_remark, ") +
                               kPersonColumns +
                               " FROM resident_links l JOIN residents r ON r.id = l.related_id "
                               "AND r.deleted_at IS NULL WHERE l.resident_id = %s",
                           {rid});
  // Sorts by kLinkOrder rank, then by the linked person's id. Two sons therefore appear in id
  // order, and unlisted relations come last.
  std::stable_sort(direct.begin(), direct.end(), [](const db::Row& a, const db::Row& b) {
    auto ra = link_rank(a.text("link_relation")), rb = link_rank(b.text("link_relation"));
    return ra != rb ? ra < rb : a.integer("id") < b.integer("id");
  });

  // Starts with every FAMILY_GROUPS key as an empty list, so a group with nobody in it still
  // appears in the answer.
  Json groups = Json::object();
  for (auto key : FAMILY_GROUPS) groups[std::string(key)] = Json::array();
  Json links = Json::array();
  // shown holds each person already placed, so an inferred grandchild or member never repeats
  // someone linked directly or found earlier.
  std::set<int64_t> shown;
  db::Params children;
  std::map<int64_t, std::string> child_names;
  // This first pass marks every directly linked person as shown. It also collects the child links,
  // tested with is_child_rel on the trimmed relation; their ids feed the grandchild query and
  // their names become the via text.
  for (const auto& row : direct) {
    shown.insert(row.integer("id"));
    std::string relation = trim(row.text("link_relation"));
    if (is_child_rel(relation)) {
      children.emplace_back(row.integer("id"));
      child_names[row.integer("id")] = row.text("name");
    }
  }
  // Counts only inferred people: grandchildren, and members placed through their relations to the
  // head.
  int inferred = 0;
  for (const auto& row : direct) {
    std::string relation = row.text("link_relation");
    Json person = person_json(row, plain);
    // An empty relation is shown and grouped as 其他, while links keeps the stored text.
    person["link_relation"] = relation.empty() ? "其他" : relation;
    person["link_id"] = row.integer("link_id");
    person["inferred"] = false;
    person["remark"] = row.text("link_remark");
    groups[group_key(person["link_relation"].get<std::string>())].push_back(person);
    // links lists each direct link, in sorted order, with its stored relation and remark and the
    // shaped person.
    links.push_back({{"id", row.integer("link_id")},
                     {"resident_id", rid},
                     {"related_id", row.integer("id")},
                     {"relation", relation},
                     {"remark", row.text("link_remark")},
                     {"person", person}});
  }

  // Grandchildren: the children's own children, by their links.
  if (!children.empty()) {
    // The child ids bind first, in order, for the IN list; rid binds last for related_id <> %s,
    // matching the placeholder order in the text.
    db::Params args = children;
    args.emplace_back(rid);
    // One query covers all children: their 子 and 女 links, except any pointing back to this
    // resident. The rows come in link order, so a grandchild reached through two children takes
    // the via of the earlier link.
    for (const auto& row :
         conn.query(std::string("SELECT l.resident_id AS via_id, ") + kPersonColumns +
                        " FROM resident_links l JOIN residents r ON r.id = l.related_id AND "
                        "r.deleted_at IS NULL WHERE l.resident_id IN (" +
                        placeholders(children.size()) +
                        ") AND l.relation IN ('子', '女') AND l.related_id <> %s ORDER BY l.id",
                    args)) {
      // insert's second is false for a grandchild already shown, whether directly linked or
      // reached through another child, so it is skipped.
      if (!shown.insert(row.integer("id")).second) continue;
      Gender g = gender_of(row.text("gender"));
      Json person = person_json(row, plain);
      // The label follows the grandchild's own gender: 孙子 for male, 孙女 for female, and 孙 when
      // gender_of gives neither.
      person["link_relation"] = g == Gender::kMale ? "孙子" : g == Gender::kFemale ? "孙女" : "孙";
      person["link_id"] = nullptr;
      person["inferred"] = true;
      // via names the child whose link found this grandchild.
      person["via"] = child_names[row.integer("via_id")];
      groups["孙子女"].push_back(std::move(person));
      ++inferred;
    }
  }

  Json candidates = Json::array();
  // Only a resident with a household gets member inferences and candidates; without one, both stay
  // empty.
  if (auto household = value_id(me["household_id"])) {
    // linked is kept apart from shown, so already_linked is true only for a direct link, never for
    // an inference or a grandchild.
    std::set<int64_t> linked;
    for (const auto& row : direct) linked.insert(row.integer("id"));
    for (const auto& member : member_rows(conn, *household)) {
      int64_t id = member.integer("id");
      if (id == rid) continue;
      // The relation is inferred from my relation to the head, the member's relation to the head
      // and the member's gender; an empty result means nothing is inferred.
      auto relation = infer_relation_by_head(me.text("relation"), member.text("relation"),
                                             member.text("gender"));
      // A member already shown, directly linked or found as a grandchild, keeps that place; the
      // inference then appears only in candidates.
      if (relation && !shown.count(id)) {
        Json person = person_json(member, plain);
        person["link_relation"] = *relation;
        person["link_id"] = nullptr;
        person["inferred"] = true;
        person["via"] = "与户主关系";
        groups[group_key(*relation)].push_back(std::move(person));
        shown.insert(id);
        ++inferred;
      }
      // Every member except me becomes a candidate, with or without an inferred relation. Life
      // status is passed as stored here, unlike person_json, which fills in 在世.
      std::string status = member.text("life_status");
      candidates.push_back({{"id", id},
                            {"name", member.text("name")},
                            {"gender", member.text("gender")},
                            {"relation_to_head", member.text("relation")},
                            {"life_status", status},
                            {"already_linked", linked.count(id) > 0},
                            {"suggested_relation", relation.value_or("")}});
    }
  }
  // Counts every entry across the groups, inferred ones included, so total_linked equals the
  // number of direct links plus inferred_count.
  size_t total = 0;
  for (const auto& [key, list] : groups.items()) total += list.size();
  Json options = Json::array();
  // relation_options lists DIRECT_RELATIONS in their defined order.
  for (auto r : DIRECT_RELATIONS) options.push_back(std::string(r));
  return Json{{"person", person_json(me, plain)},
              {"groups", std::move(groups)},
              {"links", std::move(links)},
              {"candidates", std::move(candidates)},
              {"relation_options", std::move(options)},
              {"total_linked", total},
              {"inferred_count", inferred}};
}

// ---- manual links

Response create_link(RequestContext& ctx) {
  int64_t rid = ctx.path_id("rid");
  auto body = ctx.body(kLinkBody);
  std::string relation = trim(body.text("relation"));
  int64_t related = body.integer("related_id");
  // A relation of only spaces is empty after trimming and gets 400. Linking a resident to itself
  // is rejected before any query runs.
  if (relation.empty()) fail(400, "请选择关系");
  if (related == rid) fail(400, "不能关联自己");
  auto& conn = ctx.db();
  // Both ends must exist outside the recycle bin, or the request fails with 404.
  auto a = find_resident(conn, rid);
  auto b = find_resident(conn, related);
  // The link is filed under the first resident's household, else the related resident's, else
  // none.
  auto household = value_id(a["household_id"]);
  if (!household) household = value_id(b["household_id"]);
  std::string remark = body.text("remark");

  // Whatever was stated before in this direction is dropped before the new link is written.
  conn.execute("DELETE FROM resident_links WHERE resident_id=%s AND related_id=%s", {rid, related});
  int64_t id = upsert_link(conn, household, rid, related, relation, remark);
  Json reverse_id = nullptr;
  if (body.boolean("create_reverse")) {
    // The reverse relation is derived from the relation and both genders. It replaces any earlier
    // link from related back to rid.
    std::string inverse = inverse_relation(relation, a.text("gender"), b.text("gender"));
    conn.execute("DELETE FROM resident_links WHERE resident_id=%s AND related_id=%s",
                 {related, rid});
    reverse_id = upsert_link(conn, household, related, rid, inverse, remark);
  }
  // The log detail reads like 12->34:父 and names only the forward link, even when a reverse link
  // was written.
  ctx.log("create", "resident_link", id,
          std::to_string(rid) + "->" + std::to_string(related) + ":" + relation);
  // reverse_id stays null when create_reverse was false.
  return Json{{"id", id}, {"reverse_id", reverse_id}, {"ok", true}};
}

Response delete_link(RequestContext& ctx) {
  int64_t id = ctx.path_id("link_id");
  bool also_reverse = ctx.query(kUnlinkQuery).boolean("also_reverse");
  auto& conn = ctx.db();
  // The link's two ends are read before it is deleted, because the reverse deletion needs them.
  auto link =
      conn.query_one("SELECT resident_id, related_id FROM resident_links WHERE id=%s", {id});
  if (!link) fail(404, "关联不存在");
  conn.execute("DELETE FROM resident_links WHERE id=%s", {id});
  if (also_reverse) {
    // Removes every link from the other end back to this resident, whatever its relation.
    conn.execute("DELETE FROM resident_links WHERE resident_id=%s AND related_id=%s",
                 {link->integer("related_id"), link->integer("resident_id")});
  }
  ctx.log("delete", "resident_link", id);
  return Json{{"ok", true}};
}

// ---- suggestions from the relations to the head

using Pairs = std::set<std::pair<int64_t, int64_t>>;

// The links from the residents, as ordered pairs, whatever their other end.
Pairs links_from(db::Connection& conn, const std::vector<Member>& members) {
  Pairs out;
  // An empty member list returns no pairs without running a query.
  if (members.empty()) return out;
  db::Params args;
  for (const auto& m : members) args.emplace_back(m.id);
  for (const auto& row :
       conn.query("SELECT resident_id, related_id FROM resident_links WHERE resident_id IN (" +
                      placeholders(args.size()) + ")",
                  args)) {
    // Only the stored direction counts: a link b->a puts (b, a) in the set, not (a, b).
    out.emplace(row.integer("resident_id"), row.integer("related_id"));
  }
  return out;
}

// An empty life status counts as living, matching person_json's 在世 default.
bool is_living(const Member& m) {
  return m.life_status.empty() || m.life_status == "在世";
}

// Writes the link me -> other and its reverse under the household, unless me already links to
// other; returns whether it wrote.
bool link_pair(db::Connection& conn, Pairs& pairs, std::optional<int64_t> household,
               const Member& me, const Member& other, const std::string& relation,
               const std::string& remark) {
  // Only me->other is checked, and when it exists nothing is written in either direction.
  if (pairs.count({me.id, other.id})) return false;
  upsert_link(conn, household, me.id, other.id, relation, remark);
  // The reverse link carries the inverse relation under the same household and remark.
  upsert_link(conn, household, other.id, me.id, inverse_relation(relation, me.gender, other.gender),
              remark);
  // Both directions go into pairs, so a later attempt at other->me in the same request is skipped.
  pairs.emplace(me.id, other.id);
  pairs.emplace(other.id, me.id);
  return true;
}

Json suggestions_answer(Json suggestions, int created, bool applied) {
  // count is taken before suggestions is moved into the answer.
  size_t count = suggestions.size();
  return Json{{"suggestions", std::move(suggestions)},
              {"created", created},
              {"applied", applied},
              {"count", count}};
}

Response smart_suggest(RequestContext& ctx) {
  int64_t rid = ctx.path_id("rid");
  bool apply = ctx.query(kApplyQuery).boolean("apply");
  auto& conn = ctx.db();
  auto row = find_resident(conn, rid);
  Json suggestions = Json::array();
  int created = 0;
  // A resident without a household gets an empty list, and nothing is written.
  if (auto household = value_id(row["household_id"])) {
    Member me{rid, row.text("name"), row.text("gender"), row.text("relation"),
              row.text("life_status")};
    // Unlike suggest_for_household, no living filter follows here.
    auto members = household_members(conn, *household, false);
    // Only my outgoing links are loaded, because every pair checked here starts at me.
    Pairs pairs = links_from(conn, {me});
    std::vector<std::pair<Member, std::string>> found;
    for (const auto& m : members) {
      if (m.id == rid || pairs.count({rid, m.id})) continue;
      auto relation = infer_relation_by_head(me.relation, m.relation, m.gender);
      if (!relation) continue;
      suggestions.push_back({{"resident_id", rid},
                             {"related_id", m.id},
                             {"relation", *relation},
                             {"name", m.name},
                             {"gender", m.gender},
                             {"relation_to_head", m.relation},
                             {"my_relation_to_head", me.relation},
                             {"reason", "与户主关系推断"},
                             {"already_linked", false}});
      // found keeps the pairs, so writing starts only after the whole list is built, and only with
      // apply.
      found.emplace_back(m, *relation);
    }
    if (apply) {
      for (const auto& [other, relation] : found) {
        // link_pair's bool adds 1 per pair actually written, so created counts writes, not
        // suggestions.
        created += link_pair(conn, pairs, household, me, other, relation, "智能关联（与户主关系）");
      }
    }
  }
  // The log goes under the resident's id and states how many pairs were written, including 0.
  if (apply)
    ctx.log("create", "resident_link", rid, "smart-suggest apply=" + std::to_string(created));
  return suggestions_answer(std::move(suggestions), created, apply);
}

Response suggest_for_household(RequestContext& ctx) {
  int64_t hid = ctx.path_id("hid");
  bool apply = ctx.query(kApplyQuery).boolean("apply");
  auto& conn = ctx.db();
  std::vector<Member> living;
  // Members whose life status is neither empty nor 在世 are dropped first; they are neither
  // suggested nor linked.
  for (auto& m : household_members(conn, hid, false)) {
    if (is_living(m)) living.push_back(std::move(m));
  }
  // Without a living member whose normalized relation is 户主, the request fails with 400 before any
  // link query.
  if (std::none_of(living.begin(), living.end(),
                   [](const Member& m) { return norm_head_rel(m.relation) == "户主"; })) {
    fail(400, "本户未找到关系为户主的成员");
  }
  // One query loads the outgoing links of all living members; link_pair extends the set as pairs
  // are written.
  Pairs pairs = links_from(conn, living);
  Json suggestions = Json::array();
  int created = 0;
  // Every ordered pair of distinct living members is tried, so n members give at most n·(n−1)
  // suggestions. For example, head, spouse and child give at most six.
  for (const auto& me : living) {
    for (const auto& other : living) {
      // With apply, a pair just written as the reverse of an earlier one is skipped here. Without
      // apply, pairs never grows, so both directions are suggested.
      if (other.id == me.id || pairs.count({me.id, other.id})) continue;
      auto relation = infer_relation_by_head(me.relation, other.relation, other.gender);
      if (!relation) continue;
      suggestions.push_back({{"resident_id", me.id},
                             {"related_id", other.id},
                             {"relation", *relation},
                             {"name", other.name},
                             {"from_name", me.name},
                             {"reason", "与户主关系推断"}});
      if (apply) created += link_pair(conn, pairs, hid, me, other, *relation, "由与户主关系生成");
    }
  }
  // Logged under the household id, with the number of pairs written.
  if (apply) ctx.log("create", "resident_link", hid, "suggest-hh apply=" + std::to_string(created));
  return suggestions_answer(std::move(suggestions), created, apply);
}

}  // namespace

}  // namespace orvel
