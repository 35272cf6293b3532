/*
 * Reads a household's members and the family links among them, and keeps links at most one per
 * ordered pair on write. household_members and LinkMap::among each issue one query, and the map
 * they build answers relation, parent, child and spouse questions with no further database access.
 * current_head and find_member return pointers into the caller's vector, so those pointers are
 * valid only while that vector lives unchanged.
 */
#include "features/changes/link_map.h"

#include "base/relations.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/register/register_tags.h"
#include "http/http.h"

namespace orvel {

std::vector<Member> household_members(db::Connection& conn, int64_t household_id,
                                      bool living_only) {
  // Both query texts are built once per process. The living variant adds the kAliveResident
  // condition, and both share the ordering that puts a "户主" row ahead of the rest.
  static const std::string select =
      "SELECT r.id, r.name, r.gender, r.relation, r.life_status FROM residents r "
      "WHERE r.household_id = %s AND r.deleted_at IS NULL";
  static const std::string order =
      " ORDER BY CASE WHEN r.relation = '户主' THEN 0 ELSE 1 END, r.id";
  static const std::string everyone = select + order;
  static const std::string living = select + " AND " + kAliveResident + order;
  std::vector<Member> out;
  for (const auto& row : conn.query(living_only ? living : everyone, {household_id})) {
    out.push_back({row.integer("id"), row.text("name"), row.text("gender"), row.text("relation"),
                   row.text("life_status")});
  }
  return out;
}

// Scans in vector order, which household_members starts with any "户主" rows, so the result is the
// lowest-id exact "户主".
const Member* current_head(const std::vector<Member>& members) {
  for (const auto& m : members) {
    if (m.relation == "户主") return &m;
  }
  return nullptr;
}

const Member* find_member(const std::vector<Member>& members, int64_t id) {
  for (const auto& m : members) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

LinkMap LinkMap::among(db::Connection& conn, const std::vector<Member>& members) {
  LinkMap map;
  // An empty member list returns an empty map without a query, so the IN list below is never
  // empty.
  if (members.empty()) return map;
  std::set<int64_t> ids;
  db::Params args;
  for (const auto& m : members) {
    ids.insert(m.id);
    args.emplace_back(m.id);
  }
  // The IN list holds only resident_id. The related end is filtered in code against the same set,
  // so both ends end up inside the members.
  for (const auto& row : conn.query("SELECT resident_id, related_id, relation FROM resident_links "
                                    "WHERE resident_id IN (" +
                                        placeholders(args.size()) + ") ORDER BY id",
                                    args)) {
    int64_t b = row.integer("related_id");
    if (!ids.count(b)) continue;
    // emplace keeps the first entry for a pair, and the rows come by id, so the oldest link of a
    // pair wins and later duplicates are dropped.
    map.links_.emplace(std::pair(row.integer("resident_id"), b), trim(row.text("relation")));
  }
  return map;
}

LinkMap LinkMap::restricted_to(const std::set<int64_t>& ids) const {
  LinkMap out;
  for (const auto& [pair, relation] : links_) {
    if (ids.count(pair.first) && ids.count(pair.second)) out.links_.emplace(pair, relation);
  }
  return out;
}

std::string LinkMap::relation(int64_t a, int64_t b) const {
  auto it = links_.find({a, b});
  return it == links_.end() ? std::string() : it->second;
}

// Scans every link once per call. A link (5, 9, r) whose r passes is_child_rel puts 9 in
// children_of(5) and 5 in parents_of(9), because the backward test reads the link from the other
// end.
template <typename Forward, typename Backward>
std::set<int64_t> LinkMap::kin(int64_t x, Forward forward, Backward backward) const {
  std::set<int64_t> out;
  for (const auto& [pair, relation] : links_) {
    if (pair.first == x && forward(relation)) out.insert(pair.second);
    if (pair.second == x && backward(relation)) out.insert(pair.first);
  }
  return out;
}

std::set<int64_t> LinkMap::parents_of(int64_t x) const {
  return kin(x, is_parent_rel, is_child_rel);
}
std::set<int64_t> LinkMap::children_of(int64_t x) const {
  return kin(x, is_child_rel, is_parent_rel);
}
std::set<int64_t> LinkMap::spouses_of(int64_t x) const {
  return kin(x, is_spouse_rel, is_spouse_rel);
}

int64_t upsert_link(db::Connection& conn, std::optional<int64_t> household_id, int64_t a, int64_t b,
                    const std::string& relation, const std::string& remark) {
  // The relation is trimmed before both the lookup and the insert, so " r " and "r" count as the
  // same link.
  std::string r = trim(relation);
  if (r.empty()) fail(400, "请填写关系");
  db::Value household = household_id ? db::Value(*household_id) : db::Value();
  if (auto same = conn.query_one(
          "SELECT id FROM resident_links WHERE resident_id=%s AND related_id=%s AND relation=%s "
          "ORDER BY id LIMIT 1",
          {a, b, r})) {
    int64_t id = same->integer("id");
    conn.execute("UPDATE resident_links SET household_id=%s, remark=%s WHERE id=%s",
                 {household, remark, id});
    return id;
  }
  // Another relation already on the pair blocks the write: its id comes back and its household and
  // remark are untouched.
  if (auto other = conn.query_one(
          "SELECT id FROM resident_links WHERE resident_id=%s AND related_id=%s ORDER BY id "
          "LIMIT 1",
          {a, b})) {
    return other->integer("id");
  }
  // Returns 0 when the driver reports no inserted id.
  return conn
      .execute(
          "INSERT INTO resident_links (household_id, resident_id, related_id, relation, remark) "
          "VALUES (%s, %s, %s, %s, %s)",
          {household, a, b, r, remark})
      .lastrowid.value_or(0);
}

}  // namespace orvel
