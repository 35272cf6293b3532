/*
 * Every public box goes through run_box. It builds a modal QMessageBox, shows the text as plain
 * text, gives each standard button a fixed object name and a Chinese label, and turns the click
 * into a standard button. The ask functions then map that button to a bool or an Answer.
 */
#include "client/gui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace orvel::client {

namespace {

QMessageBox::StandardButton run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton escape) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setObjectName("message_box");
  // Texts come from the server and from what users typed: shown as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  // Only buttons present in the box are renamed: box.button() returns null for a standard button
  // not in buttons, and both loops below skip it.
  const std::pair<QMessageBox::StandardButton, const char*> names[] = {
      {QMessageBox::Yes, "button_yes"},
      {QMessageBox::No, "button_no"},
      {QMessageBox::Cancel, "button_cancel"},
      {QMessageBox::Ok, "button_ok"}};
  const std::pair<QMessageBox::StandardButton, QString> texts[] = {{QMessageBox::Yes, "是"},
                                                                   {QMessageBox::No, "否"},
                                                                   {QMessageBox::Cancel, "取消"},
                                                                   {QMessageBox::Ok, "确定"}};
  for (const auto& [button, name] : names) {
    if (auto* widget = box.button(button)) widget->setObjectName(name);
  }
  for (const auto& [button, label] : texts) {
    if (auto* widget = box.button(button)) widget->setText(label);
  }
  // The escape button is the one that Esc presses.
  box.setEscapeButton(escape);
  box.exec();
  auto* clicked = box.clickedButton();
  // When no button was clicked, escape stands in, so ask_yes_no reads a closed box as No (false)
  // and ask_yes_no_cancel reads it as Cancel.
  return clicked ? box.standardButton(clicked) : escape;
}

}  // namespace

void show_error(QWidget* parent, const QString& title, const QString& text) {
  run_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
  run_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void show_info(QWidget* parent, const QString& title, const QString& text) {
  run_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
  auto button =
      run_box(parent, QMessageBox::Question, title, text,
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
  if (button == QMessageBox::Yes) return Answer::yes;
  if (button == QMessageBox::No) return Answer::no;
  // Cancel, and the escape fallback behind it, land here.
  return Answer::cancel;
}

}  // namespace orvel::client
