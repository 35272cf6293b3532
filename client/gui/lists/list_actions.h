#pragma once
// What the buttons and the context menu of a list page do with the records selected in it.

#include <QPoint>
#include <optional>

#include "base/json.h"
#include "client/core/list_kinds.h"

namespace orvel::client {

class ListPage;

// The first selected record; nothing, after saying what is missing (none_text, or that a
// separator row is not a record), when none is selected.
std::optional<Json> one_selected(ListPage& page, const char* none_text);

// Runs the action of a toolbar or filter-bar button. Actions on a selection say what is
// missing when the selection does not fit ("请先选中户籍户", ...).
void run_list_action(ListPage& page, ListAction action);

// The context menu of the row under global position: the record actions of the list the user
// may use (writers only), for the row clicked, which becomes the selection.
void show_row_menu(ListPage& page, const QPoint& global);

}  // namespace orvel::client
