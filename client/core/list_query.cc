#include "client/core/list_query.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"

namespace orvel::client {

namespace {

const char* const kAllGroups = "全部小组";
const char* const kNoGroup = "未分组";

ListFilter building_filter() {
  return {"building", "楼栋", {}};
}

ListFilter group_filter() {
  return {"group", "", {kAllGroups, kNoGroup}};
}

const ListFilter* find_filter(const std::vector<ListFilter>& filters, const std::string& name) {
  for (const auto& filter : filters) {
    if (filter.name == name) return &filter;
  }
  return nullptr;
}

std::string filter_value(const ListQueryState& state, const std::string& name) {
  auto it = state.filters.find(name);
  return it == state.filters.end() ? std::string() : it->second;
}

// The server's code for a choice; nothing for the "all" choices and unknown texts.
std::optional<std::string> coded(const std::string& choice,
                                 const std::vector<std::pair<const char*, const char*>>& codes) {
  for (const auto& [text, code] : codes) {
    if (choice == text) return code;
  }
  return std::nullopt;
}

// A jump's age bound as a whole number; empty when the value is none.
std::string whole_number(const Json& value) {
  if (value.is_number()) return std::to_string(as_number(value));
  std::string text = trim(value_text(value));
  if (!is_all_digits(text)) return {};
  long long number = as_number(Json(text));  // 0 when too long to be an age
  return number > 0 || text.find_first_not_of('0') == std::string::npos ? std::to_string(number)
                                                                        : std::string();
}

}  // namespace

std::vector<ListFilter> list_filters(const std::string& kind) {
  if (kind == "residents") {
    std::vector<std::string> relations = {"全部关系"};
    relations.insert(relations.end(), HEAD_RELATION_OPTIONS.begin(), HEAD_RELATION_OPTIONS.end());
    return {building_filter(),
            {"gender", "", {"全部性别", "男", "女", "未知"}},
            {"special", "", {"全部专项", "军人", "党建", "残疾人"}},
            {"relation", "", relations},
            {"life_status", "", {"在世", "去世", "全部"}},
            group_filter()};
  }
  if (kind == "households") {
    return {building_filter(),
            {"special", "", {"全部专项", "低保户", "特困户"}},
            {"flag", "", {"全部标记", "空挂户", "人户分离", "正常户"}},
            group_filter()};
  }
  if (kind == "houses") return {building_filter()};
  if (kind == "veterans") return {{"service_status", "", {"全部类型", "退役军人", "现役军人"}}};
  return {};
}

bool has_paging(const std::string& kind) {
  return kind == "residents" || kind == "households" || kind == "groups" || kind == "houses";
}

Params _filter_params(const std::string& kind, const ListQueryState& state) {
  auto filters = list_filters(kind);
  Params params = {{"q", trim(state.q)},
                   {"page", std::to_string(std::max(1, state.page))},
                   {"page_size", std::to_string(kListPageSize)},
                   {"online", "true"}};
  if (find_filter(filters, "building")) {
    params.emplace_back("building", trim(filter_value(state, "building")));
  }
  std::string relation = filter_value(state, "relation");
  if (!relation.empty() && relation != "全部关系") params.emplace_back("relation", relation);
  std::string life = filter_value(state, "life_status");
  params.emplace_back("life_status", life.empty() ? "在世" : life);
  if (auto flag = coded(filter_value(state, "flag"),
                        {{"空挂户", "vacant"}, {"人户分离", "separated"}, {"正常户", "normal"}})) {
    params.emplace_back("flag", *flag);
  }
  std::string gender = filter_value(state, "gender");
  if (!gender.empty() && gender != "全部性别") params.emplace_back("gender", gender);
  if (auto special = coded(filter_value(state, "special"), {{"军人", "veteran"},
                                                            {"退役军人", "veteran"},
                                                            {"党建", "party"},
                                                            {"残疾人", "disabled"},
                                                            {"低保户", "dibao"},
                                                            {"特困户", "tekun"}})) {
    params.emplace_back("special", *special);
  }
  std::string service = filter_value(state, "service_status");
  if (service == "退役军人" || service == "现役军人")
    params.emplace_back("service_status", service);
  if (auto group = group_param(filter_value(state, "group"))) {
    params.emplace_back("group_id", *group);
  }
  for (const char* bound : {"age_min", "age_max", "death_from", "death_to"}) {
    auto it = state.bounds.find(bound);
    if (it != state.bounds.end() && !it->second.empty()) params.emplace_back(bound, it->second);
  }
  return params;
}

int page_count(long long total) {
  return static_cast<int>(std::max<long long>(1, (total + kListPageSize - 1) / kListPageSize));
}

int next_page(int current, int delta, std::optional<long long> total) {
  int next = std::max(1, current + delta);
  if (total) next = std::min(next, page_count(*total));
  return next;
}

std::vector<std::string> group_choices(const Json& items) {
  std::vector<std::string> choices = {kAllGroups, kNoGroup};
  if (!items.is_array()) return choices;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    choices.push_back(member_text(item, "id") + " · " + member_text(item, "name"));
  }
  return choices;
}

std::optional<std::string> group_param(const std::string& choice) {
  if (choice == kNoGroup) return "none";
  auto dot = choice.find("·");
  if (dot == std::string::npos) return std::nullopt;
  std::string id = trim(choice.substr(0, dot));
  if (!is_all_digits(id)) return std::nullopt;
  return id;
}

void apply_jump(const std::string& kind, const Json& filters, ListQueryState& state) {
  if (kind == "residents") state.bounds.clear();
  if (!filters.is_object()) return;
  auto offered = list_filters(kind);
  for (const char* name : {"flag", "life_status", "special", "gender", "service_status"}) {
    const ListFilter* filter = find_filter(offered, name);
    if (!filter || !filters.contains(name) || filter->choices.empty()) continue;
    std::string value = trim(value_text(filters[name]));
    bool known =
        std::find(filter->choices.begin(), filter->choices.end(), value) != filter->choices.end();
    state.filters[name] = known ? value : filter->choices.front();
  }
  for (const char* bound : {"age_min", "age_max"}) {
    if (filters.contains(bound)) state.bounds[bound] = whole_number(filters[bound]);
  }
  for (const char* bound : {"death_from", "death_to"}) {
    if (filters.contains(bound)) state.bounds[bound] = trim(value_text(filters[bound]));
  }
}

}  // namespace orvel::client
