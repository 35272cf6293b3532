#pragma once
// Reading, publishing, editing and deleting notices.

#include <QString>

#include "base/json.h"

class QWidget;

namespace orvel::client {

class ListPage;

// The notice in a window of its own: author and time, the content read-only, "关闭". From the
// workbench the window is 520x420, from the notice list 520x400.
void show_notice(QWidget* parent, const Json& notice, const QString& size = "520x400");

// "发布通知" (no record) or "编辑通知" of record; the notice list reloads after a save.
void notice_form(ListPage& page, const Json& record = Json());

// "编辑" and "删除" of the notice selected in page.
void edit_selected_notice(ListPage& page);
void delete_selected_notice(ListPage& page);

}  // namespace orvel::client
