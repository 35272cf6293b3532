/*
 * Opens the modal change-password dialog over parent: three masked entries and one confirm button.
 * The button's handler checks the entries, then posts the old and new password to the server. On
 * success it updates the remembered login, closes the dialog and reports over parent. Any refusal
 * shows "失败" and returns with the dialog still open and what was typed kept.
 */
#include "client/gui/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "base/text.h"
#include "client/core/api.h"
#include "client/core/colors.h"
#include "client/core/conn_prefs.h"
#include "client/core/user_context.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

void open_password_dialog(QWidget* parent, UserContext& user) {
  // The flag is cleared as soon as the dialog opens, before the user does anything and whatever
  // the outcome.
  user.must_change_password = false;
  DialogShell* dialog = _dialog_shell(parent, "修改密码", "480x420");
  dialog->setObjectName("password_dialog");
  dialog->setMinimumSize(460, 400);

  auto* intro = new QLabel("请填写原密码与新密码，新密码至少 6 位。");
  intro->setWordWrap(true);
  intro->setStyleSheet(text_color_rule(colors().muted));
  dialog->body()->insertWidget(0, intro);
  QLineEdit* old_password = dialog->add_field("原密码", "old_password");
  QLineEdit* new_password = dialog->add_field("新密码（至少6位）", "new_password");
  QLineEdit* confirm = dialog->add_field("确认新密码", "confirm_password");
  for (QLineEdit* entry : {old_password, new_password, confirm}) {
    entry->setEchoMode(QLineEdit::Password);
  }
  QPushButton* ok = dialog->add_primary_button("确定", "password_ok");

  QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
    // The match is checked on the raw text before trimming, so "abcdef " and "abcdef" count as
    // different.
    if (new_password->text() != confirm->text()) {
      show_error(dialog, "失败", "两次新密码不一致");
      return;
    }
    // Length is counted on the trimmed text: "  abcde " becomes "abcde", five characters, and is
    // refused; the old password is sent untrimmed.
    std::string fresh = trim(ss(new_password->text()));
    if (utf8_length(fresh) < 6) {
      show_error(dialog, "失败", "新密码至少 6 位");
      return;
    }
    try {
      api().post("/api/me/password",
                 Json{{"old_password", ss(old_password->text())}, {"new_password", fresh}});
    } catch (const std::exception& e) {
      show_error(dialog, "失败", qs(failure_text(e)));
      return;
    }
    update_remembered_login_if_enabled(fresh);
    dialog->accept();
    show_info(parent, "完成", "密码已修改。若勾选了记住密码，下次登录将使用新密码。");
  });
  old_password->setFocus();
  dialog->exec();
}

}  // namespace orvel::client
