#include "client/gui/progress_window.h"

#include <QProgressDialog>

namespace orvel::client {

QProgressDialog* open_progress_window(QWidget* parent, const QString& title, const QString& text,
                                      const QString& object_name, const QString& cancel_text) {
  auto* progress = new QProgressDialog(text, cancel_text, 0, 0, parent);
  progress->setObjectName(object_name);
  progress->setWindowTitle(title);
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(0);
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  if (cancel_text.isEmpty()) progress->setCancelButton(nullptr);
  progress->show();
  return progress;
}

}  // namespace orvel::client
