/*
 * Builds the start-up unlock dialog on the stack and runs it modally. Each press of the button, or
 * Enter, tries db_crypto::unlock_database with the typed password and the remember choice. On
 * success the dialog is accepted; otherwise "解锁失败" shows over it.
 */
#include "client/gui/startup/unlock_prompt.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "client/core/colors.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"
#include "client/gui/remember_box.h"
#include "storage/db_crypto.h"

namespace orvel::client {

bool run_unlock_prompt() {
  QDialog prompt;
  prompt.setObjectName("unlock_prompt");
  prompt.setWindowTitle("解锁数据库");
  prompt.setFixedSize(420, 220);

  // The layout, and every widget added to it, belongs to the prompt and is destroyed with it when
  // the function returns.
  auto* layout = new QVBoxLayout(&prompt);
  layout->setContentsMargins(24, 18, 24, 18);
  auto* heading = new QLabel("数据库已加密");
  heading->setFont(ui_font(14, true));
  heading->setStyleSheet(text_color_rule(colors().ink));
  auto* line = new QLabel("请输入库密码后继续（与登录密码可以不同）");
  line->setStyleSheet(text_color_rule(colors().muted));
  auto* password = new QLineEdit;
  password->setObjectName("unlock_password");
  password->setEchoMode(QLineEdit::Password);
  QCheckBox* remember =
      make_remember_box("记住本机（仅此电脑）", "记住本机（本系统暂不支持，每次启动需输入库密码）",
                        "unlock_remember", true);
  auto* button = new QPushButton("解锁并启动");
  button->setObjectName("unlock_button");
  button->setDefault(true);  // Enter in the entry presses it
  set_button_role(button, "primary");
  for (QWidget* widget : {static_cast<QWidget*>(heading), static_cast<QWidget*>(line),
                          static_cast<QWidget*>(password), static_cast<QWidget*>(remember),
                          static_cast<QWidget*>(button)}) {
    layout->addWidget(widget);
  }

  // Captures by reference: the prompt and its widgets live in this stack frame, which stays alive
  // for every click while exec() runs.
  auto unlock = [&] {
    try {
      db_crypto::unlock_database(ss(password->text()), remember->isChecked());
      prompt.accept();
    } catch (const std::exception& e) {
      show_error(&prompt, "解锁失败", QString::fromUtf8(e.what()));
    }
  };
  QObject::connect(button, &QPushButton::clicked, &prompt, unlock);
  password->setFocus();
  // Closing the window rejects the dialog, so only a successful unlock gives true.
  return prompt.exec() == QDialog::Accepted;
}

}  // namespace orvel::client
