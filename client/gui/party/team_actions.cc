/*
 * Routes a team roster page's actions to the team dialogs, taking the team from the page's
 * register tab and passing a reload of that page, guarded against its deletion, as the done
 * callback.
 */
#include "client/gui/party/team_actions.h"

#include <QPointer>

#include "client/core/teams/team_forms.h"
#include "client/gui/lists/list_actions.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/party/team_dialogs.h"

namespace orvel::client {

void run_team_action(ListPage& page, ListAction action) {
  const RegisterTab* tab = page.list_kind().tab;
  // A page whose list kind has no tab runs no action.
  if (!tab) return;
  const TeamInfo& team = team_info(tab->team_type);
  QPointer<ListPage> guard(&page);
  TeamSaved reload = [guard] {
    if (guard) guard->load();
  };
  // Adding needs no selected member, so it is handled before the selection check.
  if (action == ListAction::member_add) {
    open_add_member_dialog(&page, team.type, reload);
    return;
  }
  std::string none = "请先选择" + team.title;
  auto member = one_selected(page, none.c_str());
  if (!member) return;
  switch (action) {
    case ListAction::member_edit:
      open_edit_member_dialog(&page, team.type, *member, reload);
      return;
    case ListAction::member_toggle:
      toggle_member(&page, *member, reload);
      return;
    case ListAction::member_delete:
      delete_member(&page, team.type, *member, reload);
      return;
    default:
      return;
  }
}

}  // namespace orvel::client
