/*
 * Builds the dialog that adds a resident or a household to an allowance register. The dialog
 * combines a search list of possible owners with a form of the register's extra fields. On
 * confirm, the chosen record and the typed fields become a RegisterJoin through a builder for
 * residents or one for households. A refusal stops there; otherwise the forced values are merged
 * in and the row is added on a worker. On success the dialog closes, the register, residents and
 * households lists reload, and done runs.
 */
#include "client/gui/forms/register_picker.h"

#include <QPushButton>

#include "client/core/calls/households.h"
#include "client/core/calls/residents.h"
#include "client/core/calls/special_registers.h"
#include "client/core/forms/register_pick.h"
#include "client/core/nav_data.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/search_list.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// residents chooses both the list that is searched and how each line is written.
SearchListSetup owner_search(bool residents) {
  SearchListSetup setup{.intro = "请先选择户籍对象，再填写专项信息",
                        .placeholder = "搜索后点查询",
                        .header = "可选对象",
                        .query_text = "查询户籍",
                        .name = "pick"};
  if (residents) {
    setup.load = [](const Params& query) { return list_residents(query).items; };
    setup.line = resident_pick_line;
  } else {
    setup.load = [](const Params& query) { return list_households(query).items; };
    setup.line = household_pick_line;
  }
  return setup;
}

// Keys in hidden are skipped. "service_status" becomes a two-way choice, and keys ending in "date"
// become date fields; for example "start_date" and "date" itself both match.
std::vector<FormField> extra_fields(const RegisterTab& tab, const std::set<std::string>& hidden) {
  std::vector<FormField> fields;
  for (const auto& extra : tab.extra_fields) {
    if (hidden.count(extra.key)) continue;
    FormField field{.key = extra.key, .label = qs(extra.label), .width = 480};
    if (extra.key == "service_status") {
      field.kind = FormField::Kind::choice;
      field.choices = {"退役军人", "现役军人"};
    } else if (extra.key.size() >= 4 && extra.key.compare(extra.key.size() - 4, 4, "date") == 0) {
      field.kind = FormField::Kind::date;
    }
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

void _pick_register(MainPage& main, QWidget* parent, const RegisterTab& tab,
                    const PickerSetup& setup) {
  // Any pick value other than "resident" searches households.
  bool residents = tab.pick == "resident";
  // An empty setup title falls back to "<add_label> → <title>".
  std::string title = setup.title.empty() ? tab.add_label + " → " + tab.title : setup.title;
  DialogShell* dialog = _dialog_shell(parent, qs(title), "580x620");
  dialog->setObjectName("register_picker");
  auto picker = add_search_list(dialog, owner_search(residents));
  RecordForm form = dialog->add_form(extra_fields(tab, setup.hidden_fields));
  QPushButton* confirm = dialog->add_primary_button("确认加入专项", "pick_confirm");
  // Enter in the search searches; it must not add whatever happens to be selected.
  confirm->setDefault(false);
  MainPage* owner = &main;
  std::string kind = tab.kind;
  // Copied out of setup and tab, so the click lambda keeps its own values rather than references
  // to the callers' objects.
  Json forced = setup.forced;
  std::function<void()> done = setup.done;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    const Json* chosen = picker->selected();
    if (!chosen) {
      show_warning(dialog, "提示", "请先选择一条户籍记录");
      return;
    }
    RegisterJoin join = residents ? resident_register_body(kind, *chosen, form.read())
                                  : household_register_body(*chosen, form.read());
    // A refusal from the builder keeps the dialog and the selection as they are.
    if (!join.refusal.empty()) {
      show_error(dialog, "失败", qs(join.refusal));
      return;
    }
    // Merged last, so forced keys override anything taken from the chosen record or the form.
    join.body.update(forced);
    confirm->setEnabled(false);
    run_task(
        dialog, [kind, body = join.body] { add_to_register(kind, body); },
        [dialog, owner, kind, done] {
          dialog->accept();
          // Residents and households reload along with the register's own list.
          reload_lists(*owner, {kind, "residents", "households"});
          if (done) done();
        },
        [dialog, confirm](const std::string& text) {
          confirm->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  dialog->show();
}

}  // namespace orvel::client
