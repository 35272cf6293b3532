/*
 * Opens the two dialogs that replace the server's data, restoring a backup and clearing the
 * database, from one shared builder. Each public function fills a ReplacingDialog with its texts,
 * a refusal check, the server call and the text of its answer, and open_replacing builds the modal
 * dialog from it. A press checks the typed text through refusal, asks once more, runs the call
 * behind a progress window, then closes the dialog, shows the answer over the main page and ends
 * the login. Clearing is refused at once for a user who is not an administrator.
 */
#include "client/gui/admin/restore_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <functional>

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

// One of the two dialogs that replace the data; its widgets are named {prefix}_dialog,
// {prefix}_warning, {prefix}_backup_first, {prefix}_confirm and {prefix}_progress.
struct ReplacingDialog {
  // Prefix of every widget's object name, e.g. "restore" gives restore_dialog and restore_confirm.
  std::string prefix;
  QString title, size, warning, intro, check, password_label, confirm_label, button, question;
  // The refusal of what was typed (the confirmation, backing up first, the password), or "".
  std::function<std::string(const std::string&, bool, const std::string&)> refusal;
  // The server call, on a worker: the answer.
  std::function<Json(const std::string& password, bool backup_first)> replace;
  // Turns the server's answer into the text shown as "完成".
  std::string (*done_text)(const Json& answer);
};

// Builds an object name: prefix "clearing" and part "warning" give "clearing_warning".
QString named(const ReplacingDialog& kind, const char* part) {
  return qs(kind.prefix + "_" + part);
}

// The dialog: a refusal is shown with the dialog kept; else, once asked again, the call runs on
// a worker behind a progress window, its answer is told and the login ends.
void open_replacing(MainPage& main, QWidget* parent, const ReplacingDialog& kind) {
  DialogShell* dialog = _dialog_shell(parent, kind.title, kind.size);
  dialog->setObjectName(named(kind, "dialog"));
  QLabel* warning = dialog->add_text(kind.warning, named(kind, "warning"));
  warning->setStyleSheet(text_color_rule(fixed_colors::kDestructive));
  // An empty intro adds no label; the clearing dialog gives none.
  if (!kind.intro.isEmpty()) dialog->add_text(kind.intro, named(kind, "intro"));
  auto* backup_first = new QCheckBox(kind.check);
  backup_first->setObjectName(named(kind, "backup_first"));
  // Backing up first is on by default, so only a deliberate uncheck skips it.
  backup_first->setChecked(true);
  dialog->body()->addWidget(backup_first);
  using Kind = FormField::Kind;
  RecordForm form = dialog->add_form({{"password", kind.password_label, Kind::password},
                                      {"confirm_text", kind.confirm_label, Kind::text}});
  QPushButton* confirm = dialog->add_primary_button(kind.button, named(kind, "confirm"));
  // A pointer so the lambdas below can copy it; main must outlive the dialog and its running call.
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    Json typed = form.read();
    std::string password = typed["password"].get<std::string>();
    bool first = backup_first->isChecked();
    // All three typed values go to kind.refusal; the restore check ignores the flag, the clearing
    // check gets all three.
    std::string refusal = kind.refusal(typed["confirm_text"].get<std::string>(), first, password);
    if (!refusal.empty()) {
      show_error(dialog, "失败", qs(refusal));
      return;
    }
    // A second question after the typed confirmation; answering no leaves the dialog open as it
    // was.
    if (!ask_yes_no(dialog, "再次确认", kind.question)) return;
    run_with_progress(
        dialog, confirm, kind.title, "正在处理，请稍候…（请勿关闭程序）", named(kind, "progress"),
        [replace = kind.replace, password, first] { return replace(password, first); },
        [dialog, owner, done_text = kind.done_text](const Json& answer) {
          dialog->accept();
          show_info(owner, "完成", qs(done_text(answer)));
          // The message comes first, then end_login, since the data the window showed has just
          // been replaced.
          owner->end_login();
        });
  });
  dialog->exec();
}

}  // namespace

// name is shown in the warning and captured by the call, so the backup restored is the one
// selected when the dialog opened.
void open_restore_dialog(MainPage& main, QWidget* parent, const std::string& name) {
  open_replacing(
      main, parent,
      {.prefix = "restore",
       .title = "恢复备份",
       .size = "520x440",
       .warning = "将用备份覆盖当前全部数据：\n" + qs(name),
       .intro = "\n加密备份必须输入正确密码。\n当前数据会被替换；默认会先再备份一份当前库。\n恢复"
                "后需重新登录。",
       .check = "恢复前先加密备份当前数据（强烈建议）",
       .password_label = "备份密码*",
       .confirm_label = "输入「恢复备份」确认*",
       .button = "确认恢复",
       .question = "确定用所选备份覆盖当前数据库？",
       .refusal =
           [](const std::string& confirm_text, bool, const std::string& password) {
             // The backup-first flag plays no part in the restore refusal.
             return restore_refusal(password, confirm_text);
           },
       .replace = [name](const std::string& password,
                         bool first) { return restore_backup(name, password, first); },
       .done_text = restore_done_text});
}

void open_clearing_dialog(MainPage& main, QWidget* parent) {
  // Checked before any dialog opens; open_restore_dialog has no such check, the security page
  // makes it before calling.
  if (!main.user().is_admin) {
    show_info(parent, "提示", "仅管理员可清空数据库");
    return;
  }
  open_replacing(
      main, parent,
      {.prefix = "clearing",
       .title = "清空数据库",
       .size = "500x420",
       .warning = "将删除户籍、专项、种田、一卡通、日志等全部业务数据。\n保留：当前管理员账号、"
                  "JWT 密钥。\n此操作不可撤销，建议勾选「先备份」。",
       .check = "清空前先加密备份（强烈建议）",
       .password_label = "备份密码（勾选备份时必填）",
       .confirm_label = "输入「清空数据库」确认*",
       .button = "确认清空",
       .question = "确定清空全部业务数据？清空后无法恢复（除非有备份）。",
       .refusal = clearing_refusal,
       .replace = clear_database,
       .done_text = clearing_done_text});
}

}  // namespace orvel::client
