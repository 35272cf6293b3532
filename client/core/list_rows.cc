#include "client/core/list_rows.h"

#include <algorithm>
#include <map>
#include <set>

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

const std::map<std::string, int> kWidths = {
    {"id", 60},
    {"id_card", 150},
    {"phone", 110},
    {"life_status", 70},
    {"special_tags", 150},
    {"flag_tags", 100},
    {"house_address", 150},
    {"actual_address", 140},
    {"address", 150},
    {"group_name", 100},
    {"household_no", 90},
    {"household_count", 80},
    {"leader_name", 90},
    {"land_area", 90},
    {"name", 100},
    {"military_type", 100},
    {"rank_title", 100},
    {"merit_info", 120},
    {"service_status", 90},
    {"enlist_date", 110},
    {"discharge_date", 110},
    {"disability_type", 100},
    {"disability_level", 90},
    {"category", 100},
    {"support_type", 100},
    {"monthly_amount", 90},
    {"member_count", 70},
    {"age", 50},
    {"gender", 50},
    {"relation", 80},
    {"head_name", 80},
};

const std::set<std::string> kStretching = {
    "name", "address", "house_address", "actual_address", "merit_info", "remark", "special_tags"};

bool present(const Json& record, const char* key) {
  return record.is_object() && record.contains(key) && !record[key].is_null();
}

}  // namespace

std::string cell_text(const std::string& kind, const std::string& key, const Json& record) {
  if (kind == "houses" && key == "map_mark") {
    return present(record, "lat") && present(record, "lng") ? "已标注" : "未标注";
  }
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end() || !truthy(*it)) return {};
  return value_text(*it);
}

std::vector<ListRow> list_rows(const std::string& kind, const std::vector<std::string>& columns,
                               const std::vector<Json>& records) {
  std::vector<ListRow> rows;
  rows.reserve(records.size() + records.size() / 2);
  bool separate = kind == "residents";
  for (size_t i = 0; i < records.size(); ++i) {
    if (separate && i > 0) {
      const Json& before = records[i - 1];
      const Json& now = records[i];
      Json none;
      const Json& a =
          before.is_object() && before.contains("household_id") ? before["household_id"] : none;
      const Json& b = now.is_object() && now.contains("household_id") ? now["household_id"] : none;
      if (a != b) rows.push_back({true, -1, std::vector<std::string>(columns.size())});
    }
    ListRow row{false, static_cast<int>(i), {}};
    row.cells.reserve(columns.size());
    for (const auto& key : columns) row.cells.push_back(cell_text(kind, key, records[i]));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<int> column_widths(const std::vector<std::string>& columns, int available) {
  std::vector<int> widths;
  std::vector<size_t> stretching;
  int sum = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    auto it = kWidths.find(columns[i]);
    widths.push_back(it == kWidths.end() ? 100 : it->second);
    sum += widths.back();
    if (kStretching.count(columns[i]) || i + 1 == columns.size()) stretching.push_back(i);
  }
  int extra = available - sum;
  if (extra <= 0 || stretching.empty()) return widths;
  int share = extra / static_cast<int>(stretching.size());
  for (size_t i : stretching) widths[i] += share;
  widths[stretching.back()] += extra - share * static_cast<int>(stretching.size());
  return widths;
}

}  // namespace orvel::client
