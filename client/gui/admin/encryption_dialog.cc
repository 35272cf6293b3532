/*
 * Builds the modal dialog that turns this PC's database encryption on, changes its password or
 * turns it off. The current state is read once from db_crypto before anything is built; if that
 * read throws, "不可用" is shown and no dialog opens. The state decides the layout: off gives one
 * enable button, on adds the old-password field and the change and disable buttons. Each button
 * checks what was typed, then hands its db_crypto call to apply, which runs it behind a progress
 * window and closes the dialog only once the call has succeeded.
 */
#include "client/gui/admin/encryption_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "client/core/colors.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/progress_window.h"
#include "client/gui/qt_text.h"
#include "client/gui/remember_box.h"
#include "storage/db_crypto.h"

namespace orvel::client {

namespace {

// Runs one change of the facility on a worker behind a progress window (re-encrypting a large
// database takes a while); the dialog keeps what was typed until the change has succeeded.
template <typename Change>
void apply(DialogShell* dialog, Change change, const QString& done_text,
           const std::function<void()>& changed) {
  // The parent is taken now because the "完成" box is shown over it after the dialog itself has been
  // accepted.
  QWidget* parent = dialog->parentWidget();
  run_with_progress(dialog, nullptr, dialog->windowTitle(), "正在处理库文件，请稍候…",
                    "encryption_progress", change, [dialog, parent, done_text, changed] {
                      dialog->accept();
                      show_info(parent, "完成", done_text);
                      // changed runs last, after the dialog is closed and the message shown; it
                      // may be empty, hence the check.
                      if (changed) changed();
                    });
}

}  // namespace

void open_encryption_dialog(QWidget* parent, bool own_server, std::function<void()> changed) {
  const QString title = own_server ? "数据库加密" : "本机数据库加密";
  // Optional only so that it can be declared before the try; past the catch it always holds a
  // value.
  std::optional<db_crypto::Status> status;
  try {
    status = db_crypto::status();
  } catch (const std::exception& e) {
    show_error(parent, "不可用", "加密模块加载失败：" + QString::fromUtf8(e.what()));
    return;
  }
  // on decides everything below: whether the old-password field exists and which footer buttons
  // are added.
  bool on = status->enabled;

  DialogShell* dialog = _dialog_shell(parent, title, "520x460");
  dialog->setObjectName("encryption_dialog");
  // Only for another PC's server: a red note that this dialog acts on the local database.
  if (!own_server) {
    QLabel* scope = dialog->add_text(
        "此处设置的是本电脑上的数据库，与当前连接的远程服务器无关；远程服务器的数据库请在服务器"
        "电脑上设置。",
        "encryption_scope");
    scope->setStyleSheet(text_color_rule(fixed_colors::kDestructive));
  }
  dialog->add_text(
      "开启后，库文件会加密存放。别人拷走打不开。\n运行中会临时解密；退出程序时自动"
      "封存。\n请务必牢记库密码，忘记将无法打开数据。",
      "encryption_intro");
  dialog->add_text(on ? "当前状态：已开启" : "当前状态：未开启", "encryption_state");
  using Kind = FormField::Kind;
  std::vector<FormField> fields = {{"password", "库密码（至少6位）", Kind::password},
                                   {"confirm", "确认库密码 / 新密码", Kind::password}};
  // Asked only when encryption is on, where changing and disabling both pass it to db_crypto;
  // enabling has no old password.
  if (on) fields.push_back({"old_password", "原库密码（改密/关闭时填）", Kind::password});
  RecordForm form = dialog->add_form(fields);
  // Starts as status->remembered, so reopening the dialog shows the current choice.
  QCheckBox* remember = make_remember_box("记住本机（用系统账户保护，仅本电脑免输）",
                                          "记住本机（本系统暂不支持，每次启动需输入库密码）",
                                          "encryption_remember", status->remembered);
  dialog->body()->addWidget(remember);

  // Reads the form afresh at each call, so every button press sees the text as it is at that
  // moment.
  auto text_of = [form](const char* key) { return form.read()[key].get<std::string>(); };
  if (!on) {
    QPushButton* enable = dialog->add_footer_button("开启加密", "encryption_enable", "primary");
    QObject::connect(enable, &QPushButton::clicked, dialog, [=] {
      std::string password = text_of("password");
      // A mismatch is refused before any work starts, and the dialog stays open with what was
      // typed.
      if (password != text_of("confirm")) {
        show_error(dialog, "失败", "两次密码不一致");
        return;
      }
      // Read at the press, so the last state of the box counts.
      bool keep = remember->isChecked();
      apply(
          dialog, [password, keep] { db_crypto::enable_encryption(password, keep); },
          "数据库加密已开启。\n下次若未勾选「记住本机」，启动时需输入库密码。", changed);
    });
  } else {
    QPushButton* change = dialog->add_footer_button("修改库密码", "encryption_change", "primary");
    QPushButton* disable =
        dialog->add_footer_button("关闭加密", "encryption_disable", "danger", true);
    QObject::connect(change, &QPushButton::clicked, dialog, [=] {
      std::string fresh = text_of("password");
      if (fresh != text_of("confirm")) {
        show_error(dialog, "失败", "两次新密码不一致");
        return;
      }
      // The old password is checked only by db_crypto; the dialog just passes it on.
      std::string old = text_of("old_password");
      bool keep = remember->isChecked();
      apply(
          dialog, [old, fresh, keep] { db_crypto::change_encryption_password(old, fresh, keep); },
          "库密码已修改", changed);
    });
    QObject::connect(disable, &QPushButton::clicked, dialog, [=] {
      // Disabling asks for a yes first and uses only the old password, not the two new-password
      // fields.
      if (!ask_yes_no(dialog, "确认", "关闭后库文件将以明文存放，确定？")) return;
      std::string old = text_of("old_password");
      apply(
          dialog, [old] { db_crypto::disable_encryption(old); }, "已关闭数据库加密", changed);
    });
  }
  // Blocks until the dialog is accepted after a successful change or closed by the user.
  dialog->exec();
}

}  // namespace orvel::client
