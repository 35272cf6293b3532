#pragma once
// How the records of a register list become the rows and cells a list shows and prints, and how
// wide its columns are.

#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/list_kinds.h"

namespace orvel::client {

// The text of column key for a record: empty for an absent, null, empty or false value; a number
// (0 too) as its text.
// The column map_mark is not a field: it reads "已标注" when both lat and lng are present,
// else "未标注".
std::string cell_text(const std::string& key, const Json& record);

// One shown row: a record (its index in the loaded records and its cells) or, in a list by
// household, the empty separator between two households.
struct ListRow {
  bool separator = false;
  int record = -1;
  std::vector<std::string> cells;
};

// The rows of one loaded page: one per record with a cell per column, and in a list by
// household a separator between two consecutive records whose household_id differs.
std::vector<ListRow> list_rows(const ListKind& list_kind, const std::vector<Json>& records);

// The width of each column in px for a table available px wide: each column's own width; when
// the table is wider than their sum, the extra width is shared by the stretching columns, the
// remainder of an uneven share going to the last of them.
std::vector<int> column_widths(const std::vector<ListColumn>& columns, int available);

// The narrowest a column may be made, in px.
inline constexpr int kMinColumnWidth = 48;

}  // namespace orvel::client
