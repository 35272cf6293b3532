#pragma once
// What a register list page asks the server for: the query parameters of one load from the
// list's filters (list_kinds.h), paging arithmetic, the group choices, and how a jump from a
// dashboard changes the filters and the bounds it sets.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/list_kinds.h"

namespace orvel::client {

// The state a load is made from: the search text, the current page, the text of each filter
// widget (by name) and the bounds set by jumps (age_min, age_max, death_from, death_to), shown
// in the filter bar and cleared by "重置".
struct ListQueryState {
  std::string q;
  int page = 1;
  std::map<std::string, std::string> filters;
  std::map<std::string, std::string> bounds;
  bool may_write = false;
  bool is_admin = false;
  Params fixed;  // set by the page holding the list, never by a widget (the grid listed)
};

// The query parameters of a list load (_filter_params): q trimmed (a list with search), page,
// the list's page_size, each filter of the list as its FilterSend says, the list's parameters
// for this user; for a register of people online "true" and life_status "在世" unless a filter
// chose another, then the jump bounds that are set; the fixed parameters last.
Params _filter_params(const ListKind& list_kind, const ListQueryState& state);

// Pages for total records: total / page_size rounded up, at least 1.
int page_count(long long total, int page_size = kListPageSize);

// The page "上一页" (-1) or "下一页" (+1) leads to: at least 1, and at most the last page once
// a total is known.
int next_page(int current, int delta, std::optional<long long> total,
              int page_size = kListPageSize);

// What the jump bounds set limit, as the filter bar shows them ("年龄 60岁及以上",
// "去世日期 2026-01-01 至 2026-03-05"), joined by ideographic spaces; empty when none is set.
std::string bounds_text(const std::map<std::string, std::string>& bounds);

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
