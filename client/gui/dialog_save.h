#pragma once
// How a dialog or a page action sends a change: on a worker, the button waiting for the answer
// so that a second press sends nothing; a refusal shows "失败" with the server's text and the
// dialog stays open with what was typed.

#include <QPushButton>
#include <QString>
#include <functional>
#include <string>
#include <utility>

#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

// save_and_close (dialog_shell.h) of work (its result, if any, is dropped) that then shows
// done_text as "完成" over the dialog's parent when it is not empty, and runs done.
template <typename Work>
void save_from_dialog(DialogShell* dialog, QPushButton* button, Work work, const QString& done_text,
                      std::function<void()> done) {
  QWidget* parent = dialog->parentWidget();
  save_and_close(
      dialog, button, [work = std::move(work)]() mutable { work(); },
      [parent, done_text, done] {
        if (!done_text.isEmpty()) show_info(parent, "完成", done_text);
        if (done) done();
      });
}

// A refusal found before sending is shown as "提示" with the dialog kept; else save_from_dialog.
template <typename Work>
void save_unless_refused(DialogShell* dialog, QPushButton* button, const std::string& refusal,
                         Work work, const QString& done_text, std::function<void()> done) {
  if (!refusal.empty()) {
    show_warning(dialog, "提示", qs(refusal));
    return;
  }
  save_from_dialog(dialog, button, std::move(work), done_text, std::move(done));
}

// Runs work for an action without a dialog (a switch, a deletion already confirmed); then
// done, or "失败" over parent.
template <typename Work>
void run_change(QWidget* parent, Work work, std::function<void()> done) {
  run_task(
      parent, std::move(work),
      [done](auto&&...) {
        if (done) done();
      },
      [parent](const std::string& text) { show_error(parent, "失败", qs(text)); });
}

}  // namespace orvel::client
