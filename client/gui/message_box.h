#pragma once
// The client's message boxes: modal, with Chinese button texts, and named so that tests find
// them (objectName "message_box"; buttons "button_yes", "button_no", "button_cancel",
// "button_ok").

#include <QString>

class QWidget;

namespace orvel::client {

void show_error(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_info(QWidget* parent, const QString& title, const QString& text);

// "是" / "否"; true for yes. Closing the box counts as no.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

enum class Answer { yes, no, cancel };
// "是" / "否" / "取消"; closing the box counts as cancel.
Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);

}  // namespace orvel::client
