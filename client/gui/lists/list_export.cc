/*
 * Exports a list page to an xlsx file at a path the user chooses. Non-resident lists go straight
 * from the save dialog to a download using the page's current filter params. Residents first get a
 * condition dialog pre-filled from those params; condition_export merges its answers with them
 * into the final params and file name, or returns a refusal. download passes export_workbook to
 * download_to_file along with the cancel flag it receives.
 */
#include "client/gui/lists/list_export.h"

#include <QFileDialog>
#include <QPushButton>
#include <atomic>

#include "client/core/calls/exports.h"
#include "client/core/forms/condition_export.h"
#include "client/core/json_text.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/download.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Downloads the workbook into path behind a progress window.
void download(ListPage& page, const std::string& kind, const Params& params, const QString& path) {
  // kind and params are captured by value because the export runs on a worker after this call
  // returns.
  download_to_file(&page, path, [kind, params](const std::atomic<bool>* cancelled) {
    return export_workbook(kind, params, cancelled);
  });
}

QString save_path(ListPage& page, const std::string& name) {
  // An empty result means the user cancelled the save dialog; every caller returns on it.
  return QFileDialog::getSaveFileName(&page, "导出", qs(name), "Excel (*.xlsx)");
}

void condition_dialog(ListPage& page) {
  DialogShell* dialog = _dialog_shell(&page, "居民条件导出", "480x420");
  dialog->setObjectName("condition_export");
  dialog->add_text("可按年龄等条件导出；会叠加上方当前筛选（小组/性别等）。", "condition_hint");
  Params current = page._filter_params();
  // Without a life_status in the current filter, the form starts at 在世. Empty age bounds stay
  // empty, which the field labels describe as no bound.
  std::string low, high, status = "在世";
  for (const auto& [key, value] : current) {
    if (key == "age_min") low = value;
    if (key == "age_max") high = value;
    if (key == "life_status") status = value;
  }
  RecordForm form = dialog->add_form(
      {{"age_min", "年龄下限（空=不限，如 80）"},
       {"age_max", "年龄上限（空=不限）"},
       {"age_rule", "年龄算法", FormField::Kind::choice, {"足月（满周岁）", "按年份"}},
       {"life_status", "在世状态", FormField::Kind::choice, {"在世", "全部", "去世"}}});
  form.write(Json{{"age_min", low}, {"age_max", high}, {"life_status", status}});
  QPushButton* go = dialog->add_primary_button("选择保存位置并导出", "condition_go");
  ListPage* owner = &page;
  // current is the filter as it stood when the dialog opened; later changes in the page's filter
  // bar are not picked up by this dialog.
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog, form, owner, current] {
    ConditionExport chosen = condition_export(form.read(), current);
    // A refusal keeps the dialog open so the conditions can be corrected.
    if (!chosen.refusal.empty()) {
      show_warning(dialog, "提示", qs(chosen.refusal));
      return;
    }
    QString path = save_path(*owner, chosen.file_name);
    if (path.isEmpty()) return;
    // The dialog closes only once a path is chosen; cancelling the save dialog leaves the
    // conditions open.
    dialog->accept();
    download(*owner, "residents", chosen.params, path);
  });
  dialog->show();
}

}  // namespace

void export_list(ListPage& page) {
  const std::string& kind = page.list_kind().kind;
  if (kind == "residents") {
    condition_dialog(page);
    return;
  }
  // The suggested file name is the kind followed by ".xlsx".
  QString path = save_path(page, kind + ".xlsx");
  if (path.isEmpty()) return;
  download(page, kind, page._filter_params(), path);
}

}  // namespace orvel::client
