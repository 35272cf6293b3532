/*
 * Collects one inspection visit in a form dialog and creates it on a worker. visit_dialog turns
 * away read-only users, then fills in today's date, the type "巡查", the staff name and any
 * household or resident id it was given. On "保存", visit_save checks the form in field order and
 * either builds the request body or names the first refused field, which gets the focus. While
 * create_visit runs the button stays disabled; success closes the dialog, reloads the "visits"
 * list and runs done, and failure re-enables the button and leaves the typed values in place.
 */
#include "client/gui/dossier/visit_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "base/clock.h"
#include "base/text.h"
#include "client/core/calls/dossier.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// The visit's body from the form, or the refusal and the field it names.
struct VisitSave {
  // Left as a null Json whenever a refusal is returned.
  Json body;
  // An empty refusal means the body is usable; field is the form key that receives the focus after
  // a refusal.
  std::string refusal, field;
};

// Checks run in form order and return at the first failure, so only one refusal is ever reported.
VisitSave visit_save(const Json& entered) {
  auto refuse = [](std::string text, std::string field) {
    return VisitSave{Json(), std::move(text), std::move(field)};
  };
  FormValue household = whole_number(member_text(entered, "household_id"));
  if (!household.ok) return refuse("户籍户ID请填写整数", "household_id");
  FormValue resident = whole_number(member_text(entered, "resident_id"));
  if (!resident.ok) return refuse("居民ID请填写整数", "resident_id");
  // A blank date gets its own message here before optional_date sees it, which makes the visit
  // date required.
  std::string day = trim(member_text(entered, "visit_date"));
  if (day.empty()) return refuse("请填写日期", "visit_date");
  FormValue date = optional_date(day);
  if (!date.ok) return refuse("日期请填写如 2024-05-01", "visit_date");
  // Unlike the visit date, the follow-up date goes straight to optional_date without a blank check
  // of its own.
  FormValue follow = optional_date(member_text(entered, "next_follow_date"));
  if (!follow.ok) return refuse("下次跟进日期请填写如 2024-06-01", "next_follow_date");
  std::string type = trim(member_text(entered, "visit_type"));
  // A blank type falls back to "巡查", the same value the form is prefilled with.
  Json body = {{"household_id", household.value},
               {"resident_id", resident.value},
               {"visit_date", date.value},
               {"visit_type", type.empty() ? "巡查" : type},
               {"next_follow_date", follow.value}};
  // These four free-text fields are trimmed and sent even when empty.
  for (const char* key : {"reason", "result", "staff_name", "remark"}) {
    body[key] = trim(member_text(entered, key));
  }
  return {body, "", ""};
}

}  // namespace

void visit_dialog(MainPage& main, QWidget* parent, long long household_id, long long resident_id,
                  std::function<void()> done) {
  // The write permission is checked before any dialog is built, so a read-only user sees only the
  // warning.
  if (!main.user().may_write) {
    show_warning(parent, "提示", "只读账号无登记权限");
    return;
  }
  DialogShell* dialog = _dialog_shell(parent, "登记巡查", "520x620");
  dialog->setObjectName("visit_dialog");
  RecordForm form = dialog->add_form({{"household_id", "户籍户ID"},
                                      {"resident_id", "居民ID(可空)"},
                                      {"visit_date", "日期*(YYYY-MM-DD)", Kind::date},
                                      {"visit_type", "类型(巡查/核查/其他)"},
                                      {"reason", "事由"},
                                      {"result", "结果"},
                                      {"next_follow_date", "下次跟进日期", Kind::date},
                                      {"staff_name", "经办人"},
                                      {"remark", "备注"}});
  const Json& user = main.user().user;
  // Falls back to the username when the display name is empty.
  std::string staff = member_text(user, "display_name");
  if (staff.empty()) staff = member_text(user, "username");
  Json start = {{"visit_date", today_local_text()}, {"visit_type", "巡查"}, {"staff_name", staff}};
  // Ids of 0 or below leave their fields blank for the user to fill in.
  if (household_id > 0) start["household_id"] = household_id;
  if (resident_id > 0) start["resident_id"] = resident_id;
  form.write(start);
  QPushButton* save = dialog->add_primary_button("保存", "visit_save");
  // A pointer is captured because a [=] capture of the reference main would copy the MainPage
  // object itself.
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    VisitSave entered = visit_save(form.read());
    if (!entered.refusal.empty()) {
      show_error(dialog, "失败", qs(entered.refusal));
      form.focus(entered.field);
      return;
    }
    // The button stays disabled until the worker answers, so a second press cannot send the same
    // visit twice.
    save->setEnabled(false);
    run_task(
        dialog, [body = entered.body] { create_visit(body); },
        [dialog, owner, done] {
          // Success closes the dialog before the reload and the info box, and done runs last.
          dialog->accept();
          reload_lists(*owner, {"visits"});
          show_info(owner, "完成", "已登记");
          if (done) done();
        },
        [dialog, save](const std::string& text) {
          // After a server refusal the dialog stays open with what was typed, and the button can
          // be pressed again.
          save->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  // The focus goes to the reason because the date, type and staff name are already filled in.
  form.focus("reason");
  dialog->show();
}

}  // namespace orvel::client
