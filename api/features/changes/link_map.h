#pragma once
// The members of a household and the family links among them, read in one query each, and the
// writer that keeps at most one link per ordered pair. A link (A, B, r) reads: B is A's r.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace orvel {

struct Member {
  int64_t id = 0;
  std::string name, gender, relation;  // relation: to the head, as stored
  std::string life_status;
};

// The household's residents outside the recycle bin, those whose relation is exactly "户主"
// first, then by id. Living members only ("在世" or no status) when `living_only`.
std::vector<Member> household_members(db::Connection& conn, int64_t household_id, bool living_only);

// The first member whose relation is exactly "户主".
const Member* current_head(const std::vector<Member>& members);
const Member* find_member(const std::vector<Member>& members, int64_t id);

// The links whose two ends are both in a set of residents: the ordered pair to the link's
// relation, trimmed. Of several links for one pair the oldest counts.
class LinkMap {
 public:
  static LinkMap among(db::Connection& conn, const std::vector<Member>& members);
  // The links of this map whose two ends are both in `ids`.
  LinkMap restricted_to(const std::set<int64_t>& ids) const;

  // The relation of the link (a, b), empty when there is none.
  std::string relation(int64_t a, int64_t b) const;
  std::set<int64_t> parents_of(int64_t x) const;
  std::set<int64_t> children_of(int64_t x) const;
  std::set<int64_t> spouses_of(int64_t x) const;

 private:
  // Ends linked to x by a link (x, b) whose relation is in `forward`, or by a link (a, x) whose
  // relation is in `backward`.
  template <typename Forward, typename Backward>
  std::set<int64_t> kin(int64_t x, Forward forward, Backward backward) const;

  std::map<std::pair<int64_t, int64_t>, std::string> links_;
};

// Writes the link (a, b) unless one exists: with exactly this relation it takes the household
// and remark given; with another relation it stays as it is. Returns the link's id. An empty
// relation is refused with 400 "请填写关系".
int64_t upsert_link(db::Connection& conn, std::optional<int64_t> household_id, int64_t a, int64_t b,
                    const std::string& relation, const std::string& remark);

}  // namespace orvel
