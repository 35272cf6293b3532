/*
 * Maps list actions to the dialogs and routines that serve them, and builds the row context menu
 * from the same action list. run_list_action is the single switch reached by toolbar buttons,
 * filter-bar buttons and menu entries. Helpers group the actions that share a selection check: one
 * resident, several residents, or one household. These checks read ListPage::selected_records,
 * which leaves out separator rows, so a selection made only of separators gets its own warning.
 * show_row_menu puts the resident entries first, then the list's on-row actions that the user's
 * role allows.
 */
#include "client/gui/lists/list_actions.h"

#include <QMenu>
#include <QTableView>
#include <optional>
#include <vector>

#include "client/core/json_text.h"
#include "client/gui/admin/account_actions.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/forms/household_dialogs.h"
#include "client/gui/forms/household_wizards.h"
#include "client/gui/forms/resident_dialogs.h"
#include "client/gui/forms/resident_form.h"
#include "client/gui/lists/add_record.h"
#include "client/gui/lists/group_actions.h"
#include "client/gui/lists/list_export.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/lists/list_print.h"
#include "client/gui/lists/soft_delete.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/office/dispute_dialogs.h"
#include "client/gui/office/notice_dialogs.h"
#include "client/gui/office/recycle_actions.h"
#include "client/gui/party/party_page.h"
#include "client/gui/party/team_actions.h"
#include "client/gui/dossier/visit_dialog.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Shown when rows are selected but none of them is a record, that is, only separator rows.
const char* const kSeparatorChosen = "请选中居民行（空行分隔行为分组用）";

// A record without "id" hands as_number a null Json.
long long id_of(const Json& record) {
  return as_number(record.value("id", Json()));
}

void decease_selected(ListPage& page) {
  auto resident = one_selected(page, "请先选中一名居民");
  if (!resident) return;
  // A resident already registered as deceased is refused before the dialog opens, and the warning
  // points to the 去世 filter.
  if (member_text(*resident, "life_status") == "去世") {
    show_warning(&page, "提示", "该居民已登记去世，可在「去世」筛选中查看");
    return;
  }
  decease_resident_dialog(page.main(), &page, id_of(*resident), member_text(*resident, "name"));
}

void batch_selected(ListPage& page, ListAction action) {
  // Ids come from every selected record, with separators skipped. An empty list therefore covers
  // both "nothing selected" and "only separators selected". A single selected resident is
  // accepted.
  std::vector<long long> ids;
  for (const auto& record : page.selected_records()) ids.push_back(id_of(record));
  if (ids.empty()) {
    show_warning(&page, "提示", "请先多选居民（Ctrl/Shift）");
    return;
  }
  // Only batch_move and batch_decease are sent here; anything other than batch_move opens the
  // batch decease dialog.
  if (action == ListAction::batch_move) {
    batch_move_dialog(page.main(), &page, ids);
  } else {
    batch_decease_dialog(page.main(), &page, ids);
  }
}

// One household must be selected. Land area, flags and group get the whole record; split and head
// change get only its id.
void household_action(ListPage& page, ListAction action) {
  auto household = one_selected(page, "请先选中户籍户");
  if (!household) return;
  MainPage& main = page.main();
  switch (action) {
    case ListAction::land_area:
      edit_household_land_dialog(main, &page, *household);
      return;
    case ListAction::flags:
      edit_household_flags_dialog(main, &page, *household);
      return;
    case ListAction::split:
      split_household_dialog(main, &page, id_of(*household));
      return;
    case ListAction::head_change:
      change_head_dialog(main, &page, id_of(*household));
      return;
    case ListAction::set_group:
      set_household_group_dialog(main, &page, *household);
      return;
    default:
      return;
  }
}

// A menu entry that runs fn.
template <typename Fn>
void add_entry(QMenu& menu, const QString& text, const char* name, Fn fn) {
  QAction* entry = menu.addAction(text);
  entry->setObjectName(name);
  // The menu is the connection's context, so the slot is dropped together with the menu. The menu
  // lives only during show_row_menu's exec.
  QObject::connect(entry, &QAction::triggered, &menu, fn);
}

// Edit is always offered. A deceased resident gets only the revive entry; a living one gets move
// and decease.
void resident_menu(QMenu& menu, ListPage& page, const Json& resident) {
  long long id = id_of(resident);
  add_entry(menu, "编辑", "menu_edit",
            [&page, id] { edit_resident_dialog(page.main(), &page, id); });
  if (member_text(resident, "life_status") == "去世") {
    add_entry(menu, "撤销去世", "menu_revive",
              [&page, id] { revive_resident_dialog(page.main(), &page, id); });
  } else {
    add_entry(menu, "迁入迁出", "menu_move",
              [&page, id] { move_resident_dialog(page.main(), &page, id); });
    // This entry re-reads the first selected record through decease_selected rather than using the
    // captured id, so the already-deceased check runs again.
    add_entry(menu, "去世登记", "menu_decease", [&page] { decease_selected(page); });
  }
}

}  // namespace

// Returns the first selected record, not the first selected row. When rows are selected but none
// maps to a record, the separator message replaces none_text.
std::optional<Json> one_selected(ListPage& page, const char* none_text) {
  std::vector<Json> selected = page.selected_records();
  if (!selected.empty()) return selected.front();
  show_warning(&page, "提示", page.has_selection() ? kSeparatorChosen : none_text);
  return std::nullopt;
}

void run_list_action(ListPage& page, ListAction action) {
  switch (action) {
    case ListAction::export_list:
      export_list(page);
      return;
    case ListAction::print:
      print_list(page);
      return;
    case ListAction::add:
      add_record(page);
      return;
    case ListAction::soft_delete:
      soft_delete_selected(page);
      return;
    case ListAction::delete_group:
      delete_selected_group(page);
      return;
    case ListAction::edit_group:
      edit_selected_group(page);
      return;
    case ListAction::batch_move:
    case ListAction::batch_decease:
      batch_selected(page, action);
      return;
    case ListAction::decease:
      decease_selected(page);
      return;
    case ListAction::land_area:
    case ListAction::flags:
    case ListAction::split:
    case ListAction::head_change:
    case ListAction::set_group:
      household_action(page, action);
      return;
    case ListAction::dossier:
      // The warning offers double-click as the other way in, since double-clicking a row can open
      // the same window.
      if (auto household = one_selected(page, "请先选中一条户籍户，或双击打开")) {
        open_dossier(page.main(), id_of(*household));
      }
      return;
    case ListAction::person_card:
      if (auto resident = one_selected(page, "请先选中一名居民，或双击打开人员卡片")) {
        open_resident_card(page.main(), id_of(*resident));
      }
      return;
    case ListAction::visit_add:
      // These two dialogs get zero ids and ignore the current selection.
      visit_dialog(page.main(), &page, 0, 0);
      return;
    case ListAction::move_one:
      move_resident_dialog(page.main(), &page, 0);
      return;
    case ListAction::restore:
      restore_selected(page);
      return;
    case ListAction::purge:
      purge_selected(page);
      return;
    case ListAction::dispute_add:
      add_dispute_dialog(page);
      return;
    case ListAction::dispute_update:
      update_selected_dispute(page);
      return;
    case ListAction::notice_add:
      notice_form(page);
      return;
    case ListAction::notice_edit:
      edit_selected_notice(page);
      return;
    case ListAction::notice_delete:
      delete_selected_notice(page);
      return;
    case ListAction::account_bind:
    case ListAction::account_clerk:
    case ListAction::account_toggle:
    case ListAction::account_password:
    case ListAction::account_add:
      run_account_action(page, action);
      return;
    case ListAction::member_delete:
    case ListAction::member_toggle:
    case ListAction::member_edit:
    case ListAction::member_add:
      run_team_action(page, action);
      return;
    case ListAction::party_convert:
    case ListAction::party_award_member:
    case ListAction::party_delete:
    case ListAction::party_edit:
    case ListAction::branch_add:
    case ListAction::branch_edit:
    case ListAction::branch_delete:
    case ListAction::award_delete:
    case ListAction::award_add:
      // Party actions are carried out by the party page found under main; when no party page is
      // found, nothing happens.
      if (PartyPage* party = find_party_page(page.main())) party->run_action(page, action);
      return;
  }
}

void show_row_menu(ListPage& page, const QPoint& global) {
  // Users without write access get no row menu at all.
  if (!page.main().user().may_write) return;
  QTableView* table = page.table();
  // indexAt works in viewport coordinates, so the global point is mapped back. A click below the
  // last row gives an invalid index and no menu.
  QModelIndex index = table->indexAt(table->viewport()->mapFromGlobal(global));
  if (!index.isValid()) return;
  // A right click on a row outside the selection makes it the selection; inside, the
  // selection stays as the user made it.
  if (!table->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
    table->selectRow(index.row());
  }
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) return;  // a separator row offers nothing

  QMenu menu(&page);
  menu.setObjectName("row_menu");
  // Resident-specific entries come before the list's own actions and use the first selected
  // record.
  if (page.list_kind().kind == "residents") resident_menu(menu, page, selected.front());
  const UserContext& user = page.main().user();
  for (ListAction action : page.list_kind().actions) {
    const ActionButton& look = action_button(action);
    // Only actions marked on_rows that the role may use appear here; toolbar-only actions stay off
    // the menu.
    if (!look.on_rows || !may_use(look, user.may_write, user.is_admin)) continue;
    add_entry(menu, qs(action_text(page.list_kind(), action)), look.name,
              [&page, action] { run_list_action(page, action); });
  }
  // exec blocks until an entry is chosen or the menu closes. An empty menu, for example a list
  // with no on-row actions the user may use, is not shown.
  if (!menu.isEmpty()) menu.exec(global);
}

}  // namespace orvel::client
