/*
 * Restores or purges the records selected in the recycle bin. grouped() splits the selection into
 * resident ids and household ids. run_groups sends one request per group on a worker behind a
 * cancellable progress dialog, then reloads the bin list and the residents and households lists
 * and reports a count for each group. Purging asks for confirmation first; restoring does not.
 */
#include "client/gui/office/recycle_actions.h"

#include <QProgressDialog>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client/core/calls/office_registers.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/download.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

struct BinGroup {
  std::string entity_type;  // "resident" or "household"
  std::string word;         // "居民" or "户籍户"
  std::vector<long long> ids;
};

// The selection by kind of record, residents first; kinds with nothing selected left out.
std::vector<BinGroup> grouped(const std::vector<Json>& selected) {
  std::vector<BinGroup> groups = {{"resident", "居民", {}}, {"household", "户籍户", {}}};
  for (const auto& record : selected) {
    // Any entity_type other than "household", a missing one included, lands in the resident group.
    bool household = member_text(record, "entity_type") == "household";
    groups[household ? 1 : 0].ids.push_back(as_number(record.value("id", Json())));
  }
  // erase_if keeps the order, so residents still come first. Example: three households and no
  // residents leave one group, and the progress dialog's range is 1.
  std::erase_if(groups, [](const BinGroup& group) { return group.ids.empty(); });
  return groups;
}

using BinCall = long long (*)(const std::string& entity_type, const std::vector<long long>& ids,
                              const std::atomic<bool>* cancelled);

// One request per group on a worker. "取消" gives up the request under way and starts no other;
// each request is one transaction on the server, so a group is done whole or not at all, and
// the lists reloaded afterwards show which.
void run_groups(ListPage& page, std::vector<BinGroup> groups, BinCall call, const char* verb) {
  // Shared by the progress dialog and the worker, so the flag outlives this function and is freed
  // by whichever side lets go of it last.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  QProgressDialog* progress =
      cancellable_progress(&page, "正在处理，请稍候…", "回收站", "recycle_progress",
                           static_cast<int>(groups.size()), cancelled);
  ListPage* owner = &page;
  std::string verb_text = verb;
  auto reload = [owner] {
    owner->load();
    // Reload runs on success and on failure alike, since a failed or cancelled run may still have
    // finished some groups on the server.
    reload_lists(owner->main(), {"residents", "households"});
  };
  run_task_with_progress(
      &page,
      [groups, call, verb_text, cancelled](const Progress& report) {
        std::vector<std::string> lines;
        // The flag is checked before each group, so no new request starts after 取消; the pointer
        // passed to call lets the request under way give up too.
        for (size_t i = 0; i < groups.size() && !cancelled->load(); ++i) {
          long long count = call(groups[i].entity_type, groups[i].ids, cancelled.get());
          // Example line: "居民 恢复 3", where 3 is the count that call returned for that group.
          lines.push_back(groups[i].word + " " + verb_text + " " + std::to_string(count));
          report(static_cast<int>(i + 1), static_cast<int>(groups.size()));
        }
        return lines;
      },
      [progress](int done, int) { progress->setValue(done); },
      [owner, progress, reload, cancelled](const std::vector<std::string>& lines) {
        progress->deleteLater();
        reload();
        std::string text;
        for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
        // Example: a run cancelled after the resident group shows "居民 恢复 3", then "其余已取消".
        if (cancelled->load()) text += (text.empty() ? "" : "\n") + std::string("其余已取消");
        show_info(owner, "完成", qs(text));
      },
      [owner, progress, reload, cancelled](const std::string& text) {
        progress->deleteLater();
        reload();
        // A failure after 取消 is reported as a cancellation, not as an error.
        if (cancelled->load()) {
          show_info(owner, "已取消", "已取消；列表已刷新，显示的是服务器上的实际结果");
        } else {
          show_error(owner, "失败", qs(text));
        }
      });
}

}  // namespace

void restore_selected(ListPage& page) {
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "请先选择要恢复的记录");
    return;
  }
  run_groups(page, grouped(selected), restore_from_bin, "恢复");
}

void purge_selected(ListPage& page) {
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "请先选择要彻底删除的记录");
    return;
  }
  if (!ask_yes_no(&page, "危险操作", "彻底删除后不可恢复，确认？")) return;
  run_groups(page, grouped(selected), purge_from_bin, "清除");
}

}  // namespace orvel::client
