#pragma once
// What the buttons of a cadre team roster do: adding to the team, and editing, switching in or
// out of office and deleting the member selected.

#include "client/core/list_kinds.h"

namespace orvel::client {

class ListPage;

// Runs a member action of a team roster page (its team is the tab's); the roster reloads after
// a change. Actions on a member say "请先选择{title}" when none is selected.
void run_team_action(ListPage& page, ListAction action);

}  // namespace orvel::client
