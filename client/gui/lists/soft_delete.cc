/*
 * Moves the list page's selected records to the recycle bin. After confirmation, a worker calls
 * the list kind's remove for each id in turn and collects a failure line per record instead of
 * stopping. Meanwhile a delayed, non-modal progress window follows the count. The finish step is
 * shared by the per-record outcome and by a failed task: it closes the window, re-enables the
 * page's delete button, reloads the list and reports.
 */
#include "client/gui/lists/soft_delete.h"

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "base/text.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// A few records go in a blink; the window appears only for work the user would wonder about.
constexpr int kProgressAfterMs = 500;
// At most this many failure lines reach the warning, so a long run of errors still fits the box.
constexpr size_t kFailuresShown = 8;

QProgressDialog* progress_window(ListPage& page, int steps) {
  auto* progress = new QProgressDialog("正在移入回收站…", QString(), 0, steps, &page);
  progress->setObjectName("delete_progress");
  progress->setWindowTitle("删除");
  // Not modal: a modal progress window runs the event loop inside every step it shows.
  progress->setWindowModality(Qt::NonModal);
  progress->setMinimumDuration(kProgressAfterMs);
  // Neither auto-close nor auto-reset: the window stays until finish closes it, even after the
  // last step reaches the maximum.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setValue(0);
  return progress;
}

}  // namespace

void soft_delete_selected(ListPage& page) {
  const ListKind& list_kind = page.list_kind();
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "请先选中要删除的记录");
    return;
  }
  if (!ask_yes_no(&page, "确认软删除",
                  qs("将 " + std::to_string(selected.size()) + " 条" + list_kind.soft_delete->word +
                     "移入回收站？\n可在「回收站」恢复。"))) {
    return;
  }
  std::vector<long long> ids;
  for (const auto& record : selected) ids.push_back(as_number(record.value("id", Json())));

  // The button is looked up by object name, which may find nothing, and it may be gone by the time
  // the task ends. The QPointer lets finish test it before use.
  QPointer<QPushButton> button = page.findChild<QPushButton*>("list_delete");
  if (button) button->setEnabled(false);
  QProgressDialog* progress = progress_window(page, static_cast<int>(ids.size()));
  auto finish = [&page, button, progress](std::vector<std::string> failures) {
    progress->close();
    progress->deleteLater();
    if (button) button->setEnabled(true);
    // Records already moved must leave the list, whatever failed after them.
    page.load();
    if (failures.empty()) {
      show_info(&page, "完成", "已移入回收站");
      return;
    }
    failures.resize(std::min(failures.size(), kFailuresShown));
    show_warning(&page, "部分失败", qs(join(failures, "\n")));
  };
  run_task_with_progress(
      &page,
      [ids, remove = list_kind.soft_delete->remove](const Progress& report) {
        std::vector<std::string> failures;
        for (size_t i = 0; i < ids.size(); ++i) {
          try {
            remove(ids[i]);
          } catch (const std::exception& e) {
            failures.push_back("#" + std::to_string(ids[i]) + " " + failure_text(e));
          }
          report(static_cast<int>(i + 1), static_cast<int>(ids.size()));
        }
        return failures;
      },
      [progress](int done, int) { progress->setValue(done); },
      [finish](std::vector<std::string>& failures) { finish(std::move(failures)); },
      [finish](const std::string& text) { finish({text}); });
}

}  // namespace orvel::client
