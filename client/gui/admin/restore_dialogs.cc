#include "client/gui/admin/restore_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "client/core/admin/security_text.h"
#include "client/core/calls/backups.h"
#include "client/core/colors.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/progress_window.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

void add_warning(DialogShell* dialog, const QString& text, const char* name) {
  QLabel* line = dialog->add_text(text, name);
  line->setStyleSheet(text_color_rule(fixed_colors::kDestructive));
}

QCheckBox* add_check(DialogShell* dialog, const QString& text, const char* name) {
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  box->setChecked(true);
  dialog->body()->addWidget(box);
  return box;
}

// A refusal is shown with the dialog kept; else, once asked again, replace runs on a worker
// behind a progress window, its answer is told (done_text) and the login ends.
template <typename Replace>
void confirm_and_replace(DialogShell* dialog, QPushButton* confirm, MainPage* owner,
                         const std::string& refusal, const QString& question,
                         const QString& progress_name, Replace replace,
                         std::string (*done_text)(const Json&)) {
  if (!refusal.empty()) {
    show_error(dialog, "失败", qs(refusal));
    return;
  }
  if (!ask_yes_no(dialog, "再次确认", question)) return;
  run_with_progress(dialog, confirm, dialog->windowTitle(), "正在处理，请稍候…（请勿关闭程序）",
                    progress_name, std::move(replace),
                    [dialog, owner, done_text](const Json& answer) {
                      dialog->accept();
                      show_info(owner, "完成", qs(done_text(answer)));
                      owner->end_login();
                    });
}

}  // namespace

void open_restore_dialog(MainPage& main, QWidget* parent, const std::string& name) {
  DialogShell* dialog = _dialog_shell(parent, "恢复备份", "520x440");
  dialog->setObjectName("restore_dialog");
  add_warning(dialog, "将用备份覆盖当前全部数据：\n" + qs(name), "restore_warning");
  dialog->add_text(
      "\n加密备份必须输入正确密码。\n当前数据会被替换；默认会先再备份一份当前库。\n恢复后需重新"
      "登录。",
      "restore_intro");
  QCheckBox* backup_first =
      add_check(dialog, "恢复前先加密备份当前数据（强烈建议）", "restore_backup_first");
  using Kind = FormField::Kind;
  RecordForm form = dialog->add_form({{"password", "备份密码*", Kind::password},
                                      {"confirm_text", "输入「恢复备份」确认*", Kind::text}});
  QPushButton* confirm = dialog->add_primary_button("确认恢复", "restore_confirm");
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    Json typed = form.read();
    std::string password = typed["password"].get<std::string>();
    bool first = backup_first->isChecked();
    confirm_and_replace(
        dialog, confirm, owner, restore_refusal(password, typed["confirm_text"].get<std::string>()),
        "确定用所选备份覆盖当前数据库？", "restore_progress",
        [name, password, first] { return restore_backup(name, password, first); },
        restore_done_text);
  });
  dialog->exec();
}

void open_clearing_dialog(MainPage& main, QWidget* parent) {
  if (!main.user().is_admin) {
    show_info(parent, "提示", "仅管理员可清空数据库");
    return;
  }
  DialogShell* dialog = _dialog_shell(parent, "清空数据库", "500x420");
  dialog->setObjectName("clearing_dialog");
  add_warning(dialog,
              "将删除户籍、专项、种田、一卡通、日志等全部业务数据。\n保留：当前管理员账号、JWT "
              "密钥。\n此操作不可撤销，建议勾选「先备份」。",
              "clearing_warning");
  QCheckBox* backup_first =
      add_check(dialog, "清空前先加密备份（强烈建议）", "clearing_backup_first");
  using Kind = FormField::Kind;
  RecordForm form = dialog->add_form({{"password", "备份密码（勾选备份时必填）", Kind::password},
                                      {"confirm_text", "输入「清空数据库」确认*", Kind::text}});
  QPushButton* confirm = dialog->add_primary_button("确认清空", "clearing_confirm");
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    Json typed = form.read();
    std::string password = typed["password"].get<std::string>();
    bool first = backup_first->isChecked();
    confirm_and_replace(
        dialog, confirm, owner,
        clearing_refusal(typed["confirm_text"].get<std::string>(), first, password),
        "确定清空全部业务数据？清空后无法恢复（除非有备份）。", "clearing_progress",
        [password, first] { return clear_database(password, first); }, clearing_done_text);
  });
  dialog->exec();
}

}  // namespace orvel::client
