#pragma once
// What the buttons of the accounts list do with the account selected in it.

#include "client/core/list_kinds.h"

namespace orvel::client {

class ListPage;

// Runs an account action of the accounts page; the list reloads after a change. Actions on an
// account say "请先选择账号" when none is selected.
void run_account_action(ListPage& page, ListAction action);

}  // namespace orvel::client
