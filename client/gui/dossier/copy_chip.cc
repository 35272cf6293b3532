/*
 * Builds clickable label-and-value chips and the clipboard routine they use. A Chip keeps its
 * label and raw value. When the left button is released, the chip passes both to
 * _copy_to_clipboard. That routine checks the value with copyable, copies it trimmed, and shows a
 * toast over the host's window that deletes itself.
 */
#include "client/gui/dossier/copy_chip.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "client/core/colors.h"
#include "client/core/dossier/person_text.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

class Chip : public QFrame {
 public:
  Chip(const QString& label, const QString& value) : label_(label), value_(value) {
    setObjectName("copy_chip");
    setStyleSheet(
        QString("#copy_chip { background: white; border: 1px solid %1; border-radius: 6px; }")
            .arg(colors().line));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(0);
    auto* caption = new QLabel(label);
    caption->setFont(ui_font(11));
    caption->setStyleSheet(text_color_rule(colors().muted));
    // Blank or whitespace-only values show "-" in the muted colour at regular weight; other values
    // show in bold accent.
    bool empty = value.trimmed().isEmpty();
    auto* shown = new QLabel(empty ? "-" : value);
    shown->setObjectName("chip_value");
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    shown->setFont(ui_font(12, !empty));
    shown->setStyleSheet(text_color_rule(empty ? colors().muted : colors().accent));
    layout->addWidget(caption);
    layout->addWidget(shown);
    // The hand cursor appears only on values that copyable accepts. Clicks on other chips still
    // reach _copy_to_clipboard and stop at its check.
    if (copyable(ss(value))) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // value_ is the raw value, never the "-" shown for a blank one, and the base handler still
    // runs afterwards.
    if (event->button() == Qt::LeftButton) _copy_to_clipboard(value_, label_, this);
    QFrame::mouseReleaseEvent(event);
  }

 private:
  QString label_;
  QString value_;
};

}  // namespace

QWidget* _copyable_field(QWidget* parent, const QString& label, const QString& value) {
  auto* chip = new Chip(label, value);
  chip->setParent(parent);
  return chip;
}

void _copy_to_clipboard(const QString& text, const QString& label, QWidget* host) {
  if (!copyable(ss(text))) return;
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard) {
    show_error(host, "复制失败", "无法使用剪贴板");
    return;
  }
  // The trimmed text goes to the clipboard, and the same trimmed text goes into the toast.
  clipboard->setText(text.trimmed());
  QWidget* window = host->window();
  auto* toast = new QLabel(qs(copied_toast(ss(label), ss(text.trimmed()))), window);
  toast->setObjectName("copy_toast");
  toast->setTextFormat(Qt::PlainText);
  toast->setStyleSheet(
      QString("background: %1; color: white; border-radius: 8px; padding: 6px 12px;")
          .arg(colors().ink));
  toast->adjustSize();
  // The toast is centred horizontally with its bottom edge at 96% of the window height: in an 800
  // px high window, a 30 px toast sits at y = 738.
  toast->move((window->width() - toast->width()) / 2,
              static_cast<int>(window->height() * 0.96) - toast->height());
  toast->show();
  toast->raise();
  // The toast is the timer's context, so if it is destroyed earlier together with its window, the
  // pending delete is dropped as well.
  QTimer::singleShot(1400, toast, &QObject::deleteLater);
}

}  // namespace orvel::client
