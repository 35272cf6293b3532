#pragma once
// The window a user watches while a long server task runs (a backup, a restore): modal over
// its parent, without steps, gone once the task has answered.

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <string>
#include <utility>

#include "client/core/worker.h"
#include "client/gui/message_box.h"

class QWidget;

namespace orvel::client {

// Shows the window now, without a button: what it waits for (a backup, a restore) is not to be
// given up half-way (a download is: cancellable_progress of download.h). The caller deletes it
// (deleteLater) when the task ends.
QProgressDialog* open_progress_window(QWidget* parent, const QString& title, const QString& text,
                                      const QString& object_name);

// Runs work on a worker behind a progress window over owner, with button (when given) disabled
// meanwhile, so that a second press sends nothing. Then done(result) runs, or the failure shows
// as "失败" over owner, which stays as it was (a dialog keeps what was typed).
template <typename Work, typename Done>
void run_with_progress(QWidget* owner, QPushButton* button, const QString& title,
                       const QString& text, const QString& object_name, Work work, Done done) {
  QProgressDialog* progress = open_progress_window(owner, title, text, object_name);
  QPointer<QPushButton> guard(button);
  if (button) button->setEnabled(false);
  run_task(
      owner, std::move(work),
      [progress, done = std::move(done)](auto&&... result) {
        progress->hide();
        progress->deleteLater();
        done(std::forward<decltype(result)>(result)...);
      },
      [owner, progress, guard](const std::string& failure) {
        progress->hide();
        progress->deleteLater();
        if (guard) guard->setEnabled(true);
        show_error(owner, "失败", QString::fromStdString(failure));
      });
}

}  // namespace orvel::client
