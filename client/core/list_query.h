#pragma once
// What a register list page asks the server for: the query parameters of one load from the
// list's filters (list_kinds.h), paging arithmetic, the group choices, and how a jump from a
// dashboard changes the filters and the hidden bounds.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/list_kinds.h"

namespace orvel::client {

// Rows per list page.
inline constexpr int kListPageSize = 200;

// The state a load is made from: the search text, the current page, the text of each filter
// widget (by name) and the hidden bounds set by jumps (age_min, age_max, death_from, death_to).
struct ListQueryState {
  std::string q;
  int page = 1;
  std::map<std::string, std::string> filters;
  std::map<std::string, std::string> bounds;
};

// The query parameters of a list load (_filter_params): q trimmed, page, page_size 200,
// online "true", each filter of the list as its FilterSend says, life_status "在世" unless a
// filter chose another, then the hidden bounds that are set.
Params _filter_params(const ListKind& list_kind, const ListQueryState& state);

// Pages for total records: total / 200 rounded up, at least 1.
int page_count(long long total);

// The page "上一页" (-1) or "下一页" (+1) leads to: at least 1, and at most the last page once
// a total is known.
int next_page(int current, int delta, std::optional<long long> total);

// The group filter's choices for the groups of GET /api/groups/options: "全部小组", "未分组",
// then "{id} · {name}" per group.
std::vector<std::string> group_choices(const Json& items);

// The group_id parameter of a group choice: "none" for "未分组", the id before "·" when it is
// all digits, else nothing.
std::optional<std::string> group_param(const std::string& choice);

// A jump's filters applied to a list's state: a list that says so first loses its hidden
// bounds; only the filters the jump names change, and only those the list lets jumps set (a
// value not offered selects the default; so a gender other than 男/女/未知 selects
// "全部性别"); age_min and age_max become whole-number bounds, death_from and death_to date
// bounds.
void apply_jump(const ListKind& list_kind, const Json& filters, ListQueryState& state);

}  // namespace orvel::client
