#pragma once
// Downloading a workbook into a file the user chose, behind a progress window whose "取消"
// gives the request up and writes nothing.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

namespace orvel::client {

// The download's bytes; given up (ApiError "已取消") once cancelled becomes true. On a worker.
using Fetch = std::function<std::string(const std::atomic<bool>* cancelled)>;

// Writes bytes to path, replacing what it held; throws a Chinese error when it cannot.
void write_bytes(const QString& path, const std::string& bytes);

// A modal progress window over parent (max 0: no known length) whose "取消" sets cancelled.
// The caller deletes it when the work ends.
QProgressDialog* cancellable_progress(QWidget* parent, const QString& text, const QString& title,
                                      const QString& object_name, int max,
                                      std::shared_ptr<std::atomic<bool>> cancelled);

// Runs fetch on a worker and writes its bytes to path; then done_text and the path (and note on
// a line of its own, when given) in the box "完成", or the error in the box "导出失败" (nothing
// after a cancel).
void download_to_file(QWidget* parent, const QString& path, Fetch fetch,
                      const QString& done_text = "已导出到", const QString& note = {});

}  // namespace orvel::client
