/*
 * Exports a download to a file behind a progress dialog. The dialog's cancel and the worker share
 * one atomic flag. fetch runs on a worker, and its bytes are written only when the flag is still
 * clear. The success handler reports the path, and the failure handler reports the error unless
 * the user cancelled.
 */
#include "client/gui/download.h"

#include <QFile>
#include <QProgressDialog>
#include <memory>
#include <stdexcept>

#include "client/core/worker.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

void write_bytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  // A short write counts as a failure, just like a file that will not open.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    throw std::runtime_error("无法写入文件：" + ss(path));
  }
}

QProgressDialog* cancellable_progress(QWidget* parent, const QString& text, const QString& title,
                                      const QString& object_name, int max,
                                      std::shared_ptr<std::atomic<bool>> cancelled) {
  auto* progress = new QProgressDialog(text, "取消", 0, max, parent);
  progress->setObjectName(object_name);
  progress->setWindowTitle(title);
  progress->setWindowModality(Qt::WindowModal);
  // Shown at once, and autoClose is off, so the dialog stays up until a handler deletes it.
  progress->setMinimumDuration(0);
  progress->setAutoClose(false);
  QObject::connect(progress, &QProgressDialog::canceled, progress,
                   [cancelled] { cancelled->store(true); });
  progress->show();
  return progress;
}

void download_to_file(QWidget* parent, const QString& path, Fetch fetch,
                      const QString& done_text, const QString& note) {
  // Shared, so the flag outlives whichever of the progress dialog and the worker task ends last.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  QProgressDialog* progress =
      cancellable_progress(parent, "正在导出，请稍候…", "导出", "export_progress", 0, cancelled);
  run_task(
      parent,
      [fetch = std::move(fetch), path, cancelled] {
        std::string bytes = fetch(cancelled.get());
        // Bytes that arrive after a cancel are dropped, and the file is never opened.
        if (cancelled->load()) return false;
        write_bytes(path, bytes);
        return true;
      },
      [parent, progress, path, done_text, note](bool written) {
        // Both handlers delete the progress dialog, so it goes away however the task ends.
        progress->deleteLater();
        if (!written) return;
        QString text = done_text + "\n" + path;
        if (!note.isEmpty()) text += "\n" + note;
        show_info(parent, "完成", text);
      },
      [parent, progress, cancelled](const std::string& text) {
        progress->deleteLater();
        // Once cancelled, fetch gives up with an error, so that error is not shown.
        if (!cancelled->load()) show_error(parent, "导出失败", qs(text));
      });
}

}  // namespace orvel::client
