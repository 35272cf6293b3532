#pragma once
// The three history columns of the dossier and the person card: visits, attachments and
// changes, first in their loading state, then with the extras once they arrive.

#include <QWidget>
#include <functional>

#include "base/json.h"

namespace orvel::client {

struct HistorySetup {
  QString attachment_label{};  // "附件" (dossier) or "附件 / 证件" (person card)
  size_t visits = 15, attachments = 0, changes = 20;  // at most; attachments 0: all
  bool dossier = true;      // "#id [category] name" with 预览 / 下载, changes with detail
  bool may_delete = false;  // 删除 beside each attachment (dossier, writers)
  std::function<void()> changed{};  // after an attachment is deleted
};

class HistoryArea : public QWidget {
 public:
  explicit HistoryArea(HistorySetup setup, QWidget* parent = nullptr);

  // "巡查记录（…）" and its kin, each "加载中…".
  void show_loading();
  // The extras' visits, attachments and changes.
  void show_extras(const Json& extras);

 private:
  void rebuild(const Json* extras);
  HistorySetup setup_;
};

}  // namespace orvel::client
