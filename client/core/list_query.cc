/*
 * Builds the ordered query parameters of one list load from a ListKind and a ListQueryState, does
 * the paging arithmetic, and writes the jump bounds as filter-bar text. It also turns group option
 * records into filter choices and parses such a choice back into a group_id value. apply_jump
 * writes the filters and bounds into the state, and _filter_params later reads them back.
 * group_choices and group_param must agree on the " · " separator between id and name.
 */
#include "client/core/list_query.h"

#include <algorithm>

#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

const char* const kAllGroups = "全部小组";
const char* const kNoGroup = "未分组";
// What every load asks for unless a filter says otherwise: the living.
const char* const kAlive = "在世";

// A filter with no entry in the state reads as empty text, which unless_default drops and
// choice_or_first replaces with its first choice.
std::string filter_value(const ListQueryState& state, const std::string& name) {
  auto it = state.filters.find(name);
  return it == state.filters.end() ? std::string() : it->second;
}

// The value a filter sends for its current text; nothing when it sends none.
std::optional<std::string> sent_value(const ListFilter& filter, const std::string& value) {
  switch (filter.send) {
    case FilterSend::trimmed_text:
      return trim(value);
    case FilterSend::unless_default:
      // With choices {"全部状态", "待处理", ...}, the text "全部状态" sends nothing and "待处理" is sent as it
      // stands.
      if (value.empty() || (!filter.choices.empty() && value == filter.choices.front())) {
        return std::nullopt;
      }
      return value;
    case FilterSend::choice_or_first:
      if (value.empty() && !filter.choices.empty()) return filter.choices.front();
      return value;
    case FilterSend::coded:
      // For the recycle list, "居民" sends "resident". "全部" has no code, so it sends nothing.
      for (const auto& [choice, code] : filter.codes) {
        if (value == choice) return code;
      }
      return std::nullopt;
    case FilterSend::group:
      return group_param(value);
    case FilterSend::digits:
      // " 42 " sends "42". Blank text, or text with any non-digit, sends nothing.
      if (std::string digits = trim(value); !digits.empty() && is_all_digits(digits)) {
        return digits;
      }
      return std::nullopt;
  }
  // Reached only when send holds a value that none of the cases name.
  return std::nullopt;
}

bool has_param(const Params& params, const std::string& key) {
  return std::any_of(params.begin(), params.end(),
                     [&](const auto& param) { return param.first == key; });
}

// A jump's age bound as a whole number; empty when the value is none.
std::string whole_number(const Json& value) {
  if (value.is_number()) return std::to_string(as_number(value));
  std::string text = trim(json_text(value));
  if (!is_all_digits(text)) return {};
  long long number = as_number(Json(text));  // 0 when too long to be an age
  // The result is kept when positive, or when the text is all zeros ("000" gives "0"). Zero from
  // nonzero digits means the text was too long, so it gives empty. "065" gives "65".
  return number > 0 || text.find_first_not_of('0') == std::string::npos ? std::to_string(number)
                                                                        : std::string();
}

}  // namespace

// The order of the steps matters. The life_status default is checked only after the filters and
// user parameters, and the fixed parameters of the kind and the state are appended last.
Params _filter_params(const ListKind& list_kind, const ListQueryState& state) {
  Params params;
  if (list_kind.searchable) params.emplace_back("q", trim(state.q));
  // A page of 0 or below is sent as 1.
  params.emplace_back("page", std::to_string(std::max(1, state.page)));
  params.emplace_back("page_size", std::to_string(list_kind.page_size));
  if (list_kind.of_people) params.emplace_back("online", "true");
  for (const auto& filter : list_kind.filters) {
    if (auto value = sent_value(filter, filter_value(state, filter.name))) {
      params.emplace_back(filter.param, *value);
    }
  }
  if (list_kind.user_params) list_kind.user_params(state.may_write, state.is_admin, params);
  // Checked after the filters and user_params, so a life_status added by either one keeps kAlive
  // out.
  if (list_kind.of_people && !has_param(params, "life_status")) {
    params.emplace_back("life_status", kAlive);
  }
  for (const char* bound : {"age_min", "age_max", "death_from", "death_to"}) {
    auto it = state.bounds.find(bound);
    // An empty bound is not sent. Whole_number yields empty for an age that is not a whole number,
    // so such an age is dropped here.
    if (it != state.bounds.end() && !it->second.empty()) params.emplace_back(bound, it->second);
  }
  params.insert(params.end(), list_kind.fixed_params.begin(), list_kind.fixed_params.end());
  params.insert(params.end(), state.fixed.begin(), state.fixed.end());
  return params;
}

// Rounds up by integer division; page_size must be positive. For total 250 and size 100,
// (250+99)/100 = 3 pages; total 0 gives 0, raised to 1.
int page_count(long long total, int page_size) {
  return static_cast<int>(std::max<long long>(1, (total + page_size - 1) / page_size));
}

// For current 3, delta +1, total 250 and size 100, min(4, 3) keeps page 3. With no total known,
// the result would be 4.
int next_page(int current, int delta, std::optional<long long> total, int page_size) {
  int next = std::max(1, current + delta);
  if (total) next = std::min(next, page_count(*total, page_size));
  return next;
}

std::string bounds_text(const std::map<std::string, std::string>& bounds) {
  auto bound = [&](const char* key) {
    auto it = bounds.find(key);
    return it == bounds.end() ? std::string() : it->second;
  };
  std::vector<std::string> parts;
  std::string low = bound("age_min"), high = bound("age_max");
  // Age and death date each give at most one part. For example, age_min 60 with age_max 80 gives
  // "年龄 60-80岁".
  if (!low.empty() && !high.empty()) {
    parts.push_back("年龄 " + low + "-" + high + "岁");
  } else if (!low.empty()) {
    parts.push_back("年龄 " + low + "岁及以上");
  } else if (!high.empty()) {
    parts.push_back("年龄 " + high + "岁及以下");
  }
  std::string from = bound("death_from"), to = bound("death_to");
  if (!from.empty() && !to.empty()) {
    parts.push_back("去世日期 " + from + " 至 " + to);
  } else if (!from.empty()) {
    parts.push_back("去世日期 " + from + " 起");
  } else if (!to.empty()) {
    parts.push_back("去世日期 至 " + to);
  }
  std::string text;
  // Parts are separated by an ideographic space only between them, never before the first.
  for (const auto& part : parts) text += (text.empty() ? "" : "　") + part;
  return text;
}

std::vector<std::string> group_choices(const Json& items) {
  // The two fixed choices always lead. group_param maps kNoGroup to "none" and finds no "·" in
  // kAllGroups, so that choice sends nothing.
  std::vector<std::string> choices = {kAllGroups, kNoGroup};
  if (!items.is_array()) return choices;
  for (const auto& item : items) {
    // Items that are not objects are skipped, so a malformed entry never adds a choice.
    if (!item.is_object()) continue;
    choices.push_back(member_text(item, "id") + " · " + member_text(item, "name"));
  }
  return choices;
}

std::optional<std::string> group_param(const std::string& choice) {
  if (choice == kNoGroup) return "none";
  // Searches for the multi-byte middle dot that group_choices writes. In "12 · 东组", the trimmed
  // text before it gives "12".
  auto dot = choice.find("·");
  if (dot == std::string::npos) return std::nullopt;
  std::string id = trim(choice.substr(0, dot));
  if (!is_all_digits(id)) return std::nullopt;
  return id;
}

void apply_jump(const ListKind& list_kind, const Json& filters, ListQueryState& state) {
  // Runs before the object check, so a jump whose filters is not an object still clears the bounds
  // when the list asks for that.
  if (list_kind.jump_clears_bounds) state.bounds.clear();
  if (!filters.is_object()) return;
  for (const auto& filter : list_kind.filters) {
    // A filter without choices is skipped, because the fallback below needs choices.front().
    if (!filter.set_by_jumps || filter.choices.empty() || !filters.contains(filter.name)) {
      continue;
    }
    std::string value = trim(json_text(filters[filter.name]));
    bool offered =
        std::find(filter.choices.begin(), filter.choices.end(), value) != filter.choices.end();
    // A value not among the choices, such as "其他" for a gender filter, selects the first choice.
    state.filters[filter.name] = offered ? value : filter.choices.front();
  }
  for (const char* bound : {"age_min", "age_max"}) {
    // Only bounds the jump names are overwritten. Others keep their values unless cleared above.
    if (filters.contains(bound)) state.bounds[bound] = whole_number(filters[bound]);
  }
  for (const char* bound : {"death_from", "death_to"}) {
    // Date bounds are stored as trimmed text without checking their format.
    if (filters.contains(bound)) state.bounds[bound] = trim(json_text(filters[bound]));
  }
}

}  // namespace orvel::client
