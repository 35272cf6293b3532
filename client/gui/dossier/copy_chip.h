#pragma once
// The copyable fields of the person cards: a chip with a label and a value that copies the value
// with one click and says so in a short toast at the bottom of the window.

#include <QString>

class QWidget;

namespace orvel::client {

// A chip of label and value (an empty value shows "-" and copies nothing).
QWidget* _copyable_field(QWidget* parent, const QString& label, const QString& value);

// Copies text (trimmed; nothing for empty, "-" or "无") and shows "已复制{label}：{text}" over
// host's window for 1.4 s.
void _copy_to_clipboard(const QString& text, const QString& label, QWidget* host);

}  // namespace orvel::client
