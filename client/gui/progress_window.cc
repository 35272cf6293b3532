/*
 * Builds a window-modal progress dialog and shows it at once. Its range is 0..0, so Qt shows a
 * busy indicator rather than steps. It has no cancel button and never closes or resets on its own.
 */
#include "client/gui/progress_window.h"

#include <QProgressDialog>

namespace orvel::client {

QProgressDialog* open_progress_window(QWidget* parent, const QString& title, const QString& text,
                                      const QString& object_name) {
  auto* progress = new QProgressDialog(text, QString(), 0, 0, parent);
  progress->setObjectName(object_name);
  progress->setWindowTitle(title);
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(0);
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setCancelButton(nullptr);
  progress->show();
  return progress;
}

}  // namespace orvel::client
