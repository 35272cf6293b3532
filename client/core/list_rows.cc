/*
 * Turns a page of JSON records into display rows for a ListKind and computes the pixel width of
 * each column. list_rows builds each cell with the column's own text function when it has one,
 * else with cell_text on the column key. In a list by household, it inserts a separator whenever
 * two consecutive records differ in household_id.
 */
#include "client/core/list_rows.h"

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

bool present(const Json& record, const char* key) {
  return record.is_object() && record.contains(key) && !record[key].is_null();
}

// A record without household_id yields one shared null Json. Two such records compare equal, so no
// separator falls between them.
const Json& household_of(const Json& record) {
  static const Json none;
  return record.is_object() && record.contains("household_id") ? record["household_id"] : none;
}

}  // namespace

std::string cell_text(const std::string& key, const Json& record) {
  if (key == "map_mark") {
    return present(record, "lat") && present(record, "lng") ? "已标注" : "未标注";
  }
  if (!record.is_object()) return {};
  auto it = record.find(key);
  // A count, an age or an amount of 0 is a value like any other; an absent, empty or false one
  // shows nothing.
  if (it == record.end() || (!truthy(*it) && !it->is_number())) return {};
  return json_text(*it);
}

std::vector<ListRow> list_rows(const ListKind& list_kind, const std::vector<Json>& records) {
  std::vector<ListRow> rows;
  // Reserves room for one separator per two records. This is only an estimate, and the vector
  // still grows past it.
  rows.reserve(records.size() + records.size() / 2);
  for (size_t i = 0; i < records.size(); ++i) {
    if (list_kind.by_household && i > 0 &&
        household_of(records[i - 1]) != household_of(records[i])) {
      // A separator has record -1 and one empty cell per column, so it fills a full table row.
      rows.push_back({true, -1, std::vector<std::string>(list_kind.columns.size())});
    }
    // record holds the index into records, not into rows, because separators shift the row
    // positions.
    ListRow row{false, static_cast<int>(i), {}};
    row.cells.reserve(list_kind.columns.size());
    for (const auto& column : list_kind.columns) {
      row.cells.push_back(column.text ? column.text(records[i]) : cell_text(column.key, records[i]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<int> column_widths(const std::vector<ListColumn>& columns, int available) {
  std::vector<int> widths;
  std::vector<size_t> stretching;
  int sum = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    widths.push_back(columns[i].width);
    sum += widths.back();
    if (columns[i].stretches) stretching.push_back(i);
  }
  int extra = available - sum;
  // When the own widths already fill the table, or no column stretches, nothing is added and a
  // too-narrow table keeps the sum.
  if (extra <= 0 || stretching.empty()) return widths;
  int share = extra / static_cast<int>(stretching.size());
  for (size_t i : stretching) widths[i] += share;
  // Extra 101 over 2 stretching columns gives a share of 50 each, and the last one gets the
  // remaining 1.
  widths[stretching.back()] += extra - share * static_cast<int>(stretching.size());
  return widths;
}

}  // namespace orvel::client
