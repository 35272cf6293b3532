#pragma once
// How the records of a register list become the rows and cells a list shows and prints, and how
// wide its columns are.

#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// The text of column key for a record: empty for an absent, null, empty, zero or false value;
// for houses the column map_mark reads "已标注" when both lat and lng are present, else
// "未标注".
std::string cell_text(const std::string& kind, const std::string& key, const Json& record);

// One shown row: a record (its index in the loaded records and its cells) or, in the residents
// list, the empty separator between two households.
struct ListRow {
  bool separator = false;
  int record = -1;
  std::vector<std::string> cells;
};

// The rows of one loaded page: one per record, and for residents a separator between two
// consecutive records whose household_id differs.
std::vector<ListRow> list_rows(const std::string& kind, const std::vector<std::string>& columns,
                               const std::vector<Json>& records);

// The width of each column in px for a table available px wide: the fixed width per key (100
// when not listed); when the table is wider than their sum, the extra width is shared by name,
// address, house_address, actual_address, merit_info, remark, special_tags and the last column.
std::vector<int> column_widths(const std::vector<std::string>& columns, int available);

// The narrowest a column may be made, in px.
inline constexpr int kMinColumnWidth = 48;

}  // namespace orvel::client
