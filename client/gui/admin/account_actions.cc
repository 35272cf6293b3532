/*
 * Routes an accounts-page action to its dialog or call. Each gets a reload callback, which reloads
 * the page only if the page still exists when it fires.
 */
#include "client/gui/admin/account_actions.h"

#include <QPointer>

#include "client/gui/admin/account_dialogs.h"
#include "client/gui/lists/list_actions.h"
#include "client/gui/lists/list_page.h"

namespace orvel::client {

void run_account_action(ListPage& page, ListAction action) {
  QPointer<ListPage> guard(&page);
  // The guard stops a reload that fires after the page is destroyed from touching it.
  Saved reload = [guard] {
    if (guard) guard->load();
  };
  // Adding needs no selection, so it is handled before the selection check.
  if (action == ListAction::account_add) {
    open_new_account_dialog(&page, reload);
    return;
  }
  auto account = one_selected(page, "请先选择账号");
  if (!account) return;
  switch (action) {
    case ListAction::account_bind:
      open_cadre_binding_dialog(&page, *account, reload);
      return;
    case ListAction::account_clerk:
      open_clerk_rights_dialog(&page, *account, reload);
      return;
    case ListAction::account_toggle:
      toggle_account(&page, *account, reload);
      return;
    case ListAction::account_password:
      open_password_reset_dialog(&page, *account, reload);
      return;
    // Other actions do nothing here.
    default:
      return;
  }
}

}  // namespace orvel::client
