#include "client/gui/login/password_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text.h"
#include "client/core/calls/session.h"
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
  user.must_change_password = false;
  DialogShell* dialog = _dialog_shell(parent, "修改密码", "480x420");
  dialog->setObjectName("password_dialog");
  dialog->setMinimumSize(460, 400);

  auto* intro = new QLabel("请填写原密码与新密码，新密码至少 6 位。");
  intro->setWordWrap(true);
  intro->setStyleSheet(text_color_rule(colors().muted));
  dialog->body()->insertWidget(0, intro);
  using Kind = FormField::Kind;
  RecordForm form = dialog->add_form({{"old_password", "原密码", Kind::password},
                                      {"new_password", "新密码（至少6位）", Kind::password},
                                      {"confirm_password", "确认新密码", Kind::password}});
  QPushButton* ok = dialog->add_primary_button("确定", "password_ok");

  QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    // As typed: a blank at an edge is refused by the server with its reason, never dropped
    // silently, or the user would not know the password they now have.
    std::string fresh = entered["new_password"].get<std::string>();
    if (entered["new_password"] != entered["confirm_password"]) {
      show_error(dialog, "失败", "两次新密码不一致");
      return;
    }
    if (utf8_length(fresh) < 6) {
      show_error(dialog, "失败", "新密码至少 6 位");
      return;
    }
    // The button waits for the answer, so that an impatient second press sends nothing.
    ok->setEnabled(false);
    run_task(
        dialog,
        [old_password = entered["old_password"].get<std::string>(), fresh] {
          change_own_password(old_password, fresh);
        },
        [=] {
          update_remembered_login_if_enabled(fresh);
          dialog->accept();
          show_info(parent, "完成", "密码已修改。若勾选了记住密码，下次登录将使用新密码。");
        },
        [=](const std::string& text) {
          ok->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  form.widget("old_password")->setFocus();
  dialog->exec();
}

}  // namespace orvel::client
