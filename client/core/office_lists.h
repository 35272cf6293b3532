#pragma once
// The office's registers as lists of the list page (list_kinds.h): visits, the change history,
// disputes, the recycle bin, notices, the to-do list and a grid's households, with the texts
// their cells and summaries are made of.

#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/list_kinds.h"

namespace orvel::client {

std::vector<ListKind> office_list_kinds();

// The label of a to-do type ("调解未办结", ...); an unknown type shows itself.
std::string todo_type_label(const std::string& type);

// "共 {total} 项" followed, per type counted, by an ideographic space, its label and its count.
std::string todo_summary(const RecordPage& page);

// The recycle bin's "名称/户号": a resident's name and identity number, a household's number
// and head, each pair joined by an ideographic space.
std::string binned_name(const Json& record);

// The cells of a grid's row on the grids page: name, buildings, households, visit coverage in
// percent, visits this month, open disputes (0 when its statistics lack one), and its staff by
// display name (else login name), a leader marked "*", joined by "、".
std::vector<std::string> grid_cells(const Json& grid);

}  // namespace orvel::client
