/*
 * Opens the villager group form to add a group, or to edit one when given a record. A button
 * placed just under the leader's field opens pick_leader, and take_leader copies the chosen
 * household's head and phone into the form. On "保存", group_save validates the fields; an accepted
 * form is sent as an update or a create on a worker while the button is disabled. Success closes
 * the form and reloads the groups list and the group choices.
 */
#include "client/gui/forms/group_form.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/calls/groups.h"
#include "client/core/group_data.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/leader_picker.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The picker's button, right under the leader's field it fills.
QPushButton* add_pick_button(DialogShell* dialog, const RecordForm& form) {
  // The trailing stretch keeps the button at the left of its row.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton("从户籍选户填入组长");
  button->setObjectName("pick_leader");
  button->setFont(ui_font(10, true));
  set_button_role(button, "soft");
  layout->addWidget(button);
  layout->addStretch(1);
  QVBoxLayout* body = dialog->body();
  // Inserted one place after the leader's field in the dialog body, which puts the button right
  // below that field.
  body->insertWidget(body->indexOf(form.widget("leader_name")) + 1, row);
  return button;
}

// The leader's name is always overwritten, while the phone is filled only when it is empty, so a
// typed number is kept.
void take_leader(const RecordForm& form, const Json& household) {
  qobject_cast<QLineEdit*>(form.widget("leader_name"))
      ->setText(qs(member_text(household, "head_name")));
  auto* phone = qobject_cast<QLineEdit*>(form.widget("phone"));
  if (phone->text().isEmpty()) phone->setText(qs(member_text(household, "phone")));
}

}  // namespace

void _group_form(MainPage& main, QWidget* parent, const Json& edit_item) {
  // Only an object counts as an existing group; any other value opens an empty form with id 0.
  bool editing = edit_item.is_object();
  long long id = editing ? as_number(edit_item.value("id", Json())) : 0;
  DialogShell* dialog = _dialog_shell(parent, editing ? "编辑村民小组" : "新增村民小组", "520x480");
  dialog->setObjectName("group_form");
  RecordForm form = dialog->add_form({{"name", "小组名称*"},
                                      {"code", "小组编号"},
                                      {"leader_name", "组长姓名（可手改，也可从户籍选户带入）"},
                                      {"phone", "联系电话"},
                                      {"sort_order", "排序(数字越小越靠前)"},
                                      {"remark", "备注"}});
  if (editing) form.write(edit_item);

  QPushButton* pick = add_pick_button(dialog, form);
  // The form is captured by value, the same way the save lambda captures it.
  QObject::connect(pick, &QPushButton::clicked, dialog, [dialog, form] {
    pick_leader(dialog, [form](const Json& household) { take_leader(form, household); });
  });

  QPushButton* save = dialog->add_primary_button("保存", "group_save");
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    GroupSave entered = group_save(form.read());
    if (!entered.refusal.empty()) {
      show_error(dialog, "失败", qs(entered.refusal));
      return;
    }
    // The button waits for the answer, so that an impatient second press adds no second group.
    save->setEnabled(false);
    run_task(
        dialog,
        [editing, id, body = entered.body] {
          if (editing) {
            update_group(id, body);
          } else {
            create_group(body);
          }
        },
        [dialog, owner] {
          dialog->accept();
          reload_lists(*owner, {"groups"});
          // The group choices reload too, so the household and resident filters show the new or
          // renamed group.
          reload_group_choices(*owner);
        },
        [dialog, save](const std::string& text) {
          save->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  form.widget("name")->setFocus();
  dialog->show();
}

}  // namespace orvel::client
