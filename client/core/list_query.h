#pragma once
// What a register list page asks the server for: its filters per kind with their exact choices,
// the query parameters of one load, paging arithmetic, the group choices, and how a jump from a
// dashboard changes the filters and the hidden bounds.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"

namespace orvel::client {

// Rows per list page.
inline constexpr int kListPageSize = 200;

// One filter of a list's filter bar: a text entry (no choices; placeholder shown) or a choice
// box whose first choice is the default.
struct ListFilter {
  std::string
      name;  // building, gender, special, relation, life_status, flag, group, service_status
  std::string placeholder;
  std::vector<std::string> choices;
};

// The filters of kind, left to right; empty for kinds without a filter bar. The group filter
// starts with "全部小组" and "未分组" only (set_group_choices adds the groups).
std::vector<ListFilter> list_filters(const std::string& kind);

// Whether kind pages through its records ("上一页", "下一页" and the page label).
bool has_paging(const std::string& kind);

// The state a load is made from: the search text, the current page, the text of each filter
// widget (by name) and the hidden bounds set by jumps (age_min, age_max, death_from, death_to).
struct ListQueryState {
  std::string q;
  int page = 1;
  std::map<std::string, std::string> filters;
  std::map<std::string, std::string> bounds;
};

// The query parameters of a list load (_filter_params): q trimmed, page, page_size 200,
// online "true", building for kinds that have it, life_status ("在世" when empty), and each
// other filter translated to its server value, left out at its "全部…" choice; set bounds last.
Params _filter_params(const std::string& kind, const ListQueryState& state);

// Pages for total records: total / 200 rounded up, at least 1.
int page_count(long long total);

// The page "上一页" (-1) or "下一页" (+1) leads to: at least 1, and at most the last page once
// a total is known.
int next_page(int current, int delta, std::optional<long long> total);

// The group filter's choices for the answer of GET /api/groups/options: "全部小组", "未分组",
// then "{id} · {name}" per group.
std::vector<std::string> group_choices(const Json& items);

// The group_id parameter of a group choice: "none" for "未分组", the id before "·" when it is
// all digits, else nothing.
std::optional<std::string> group_param(const std::string& choice);

// A jump's filters applied to a list's state: residents first lose their hidden bounds; only
// the named filters change (flag, life_status, special, gender, service_status, each only when
// the kind has that filter; a value not offered selects the default, a gender other than
// 男/女/未知 selects "全部性别"); age_min and age_max become whole-number bounds, death_from
// and death_to date bounds.
void apply_jump(const std::string& kind, const Json& filters, ListQueryState& state);

}  // namespace orvel::client
