/*
 * Three small dialogs each change one household: its vacant and separated flags with the actual
 * address, its land area, and its villager group. The household's id is read from the record when
 * each dialog opens. Every save goes through save_on_worker, which disables the button while the
 * call runs. Success closes the dialog, reloads the households list, shows the done text if there
 * is one, then runs after; failure re-enables the button and keeps the dialog open.
 */
#include "client/gui/forms/household_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "base/text.h"
#include "client/core/calls/households.h"
#include "client/core/colors.h"
#include "client/core/forms/household_save.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/group_choice.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// Shows "-" for a missing head name or household number.
std::string or_dash(const std::string& text) {
  return text.empty() ? "-" : text;
}

// Sends the dialog's change on a worker while the button waits; then closes, reloads the
// households and says done (when there is something to say).
void save_on_worker(MainPage& main, DialogShell* dialog, QPushButton* button,
                    std::function<void()> work, const QString& done_text,
                    std::function<void()> after) {
  // Re-enabled only by the failure handler, because success closes the dialog.
  button->setEnabled(false);
  MainPage* owner = &main;
  run_task(
      dialog, std::move(work),
      [dialog, owner, done_text, after] {
        dialog->accept();
        reload_lists(*owner, {"households"});
        // An empty done_text closes the dialog without an info box, as the group dialog does.
        if (!done_text.isEmpty()) show_info(owner, "完成", done_text);
        // after runs last, once the dialog is closed and the list reload has been started.
        if (after) after();
      },
      [dialog, button](const std::string& text) {
        button->setEnabled(true);
        show_error(dialog, "失败", qs(text));
      });
}

}  // namespace

void edit_household_flags_dialog(MainPage& main, QWidget* parent, const Json& household,
                                 std::function<void()> after) {
  // A record without an id yields the id that as_number gives for a null Json.
  long long id = as_number(household.value("id", Json()));
  DialogShell* dialog = _dialog_shell(parent, "空挂户 / 人户分离", "460x320");
  dialog->setObjectName("flags_dialog");
  RecordForm form =
      dialog->add_form({{"is_vacant", "空挂户（户籍在本地、人不在）", Kind::check},
                        {"is_separated", "人户分离（实际居住地址与户籍住址不同）", Kind::check},
                        {"actual_address", "实际居住地址"}});
  // Fills the two checks and the address from the household record by key.
  form.write(household);
  QPushButton* save = dialog->add_primary_button("保存", "flags_save");
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    // The check values are passed through as read, and only the address is trimmed; this dialog
    // has no refusals.
    Json body = {{"is_vacant", entered["is_vacant"]},
                 {"is_separated", entered["is_separated"]},
                 {"actual_address", trim(member_text(entered, "actual_address"))}};
    save_on_worker(
        *owner, dialog, save, [id, body] { set_household_flags(id, body); }, "已保存标记", after);
  });
  dialog->show();
}

void edit_household_land_dialog(MainPage& main, QWidget* parent, const Json& household,
                                std::function<void()> after) {
  long long id = as_number(household.value("id", Json()));
  DialogShell* dialog = _dialog_shell(parent, "户主耕地面积", "420x220");
  dialog->setObjectName("land_dialog");
  RecordForm form = dialog->add_form({{"land_area", "户主耕地面积（亩）*"}});
  // A record without a land area shows 0, printed in its shortest form.
  qobject_cast<QLineEdit*>(form.widget("land_area"))
      ->setText(qs(shortest_number(household.value("land_area", Json(0)))));
  dialog->add_text(qs("户主：" + or_dash(member_text(household, "head_name")) + "　户号：" +
                      or_dash(member_text(household, "household_no"))),
                   "household_line");
  QPushButton* save = dialog->add_primary_button("保存", "land_save");
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // land_area parses the text; a refusal leaves the dialog open and puts the focus back on the
    // field.
    LandArea area = land_area(member_text(form.read(), "land_area"));
    if (!area.refusal.empty()) {
      show_error(dialog, "失败", qs(area.refusal));
      form.focus("land_area");
      return;
    }
    save_on_worker(
        *owner, dialog, save, [id, value = area.value] { set_household_land_area(id, value); },
        "已保存户主耕地面积", after);
  });
  form.focus("land_area");
  dialog->show();
}

void set_household_group_dialog(MainPage& main, QWidget* parent, const Json& household,
                                std::function<void()> after) {
  long long id = as_number(household.value("id", Json()));
  DialogShell* dialog = _dialog_shell(parent, "设置村民小组", "420x280");
  dialog->setObjectName("group_dialog");
  dialog->add_text(qs("户籍户 #" + std::to_string(id) + "  " + member_text(household, "head_name")),
                   "household_line");
  // An editable choice that starts with kNoGroup alone; the groups are appended once the worker
  // answers.
  RecordForm form = dialog->add_form({{.key = "group",
                                       .label = "所属村民小组",
                                       .kind = Kind::choice,
                                       .choices = {kNoGroup},
                                       .editable = true}});
  // Unlike the household form, this dialog reports a failed group read, because the group is the
  // only thing it edits.
  fill_group_choices(qobject_cast<QComboBox*>(form.widget("group")),
                     household.value("group_id", Json()), true);
  QPushButton* save = dialog->add_primary_button("保存", "household_group_save");
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // The chosen text is turned back into a group id Json before it is sent.
    Json group = group_choice_id(member_text(form.read(), "group"));
    save_on_worker(
        *owner, dialog, save, [id, group] { set_household_group(id, group); }, "", after);
  });
  dialog->show();
}

}  // namespace orvel::client
