#pragma once
// What the villager groups list does with its records: "编辑", "删除", and the window of a
// group's households that a double-click opens.

#include "base/json.h"

namespace orvel::client {

class ListPage;

// "编辑": the selected group in the group form. Nothing selected: "请先选择村民小组"; a row
// whose record is not among the loaded ones: "未找到村民小组数据，请先刷新".
void edit_selected_group(ListPage& page);

// "删除": after the question "确认", deletes the selected group on a worker; then the list and
// the group filter choices reload. The server's refusal (households still in the group) is
// shown ("失败") and the list stays as it was.
void delete_selected_group(ListPage& page);

// Reads the group's households on a worker and shows them in the window
// "{name} · 户籍户（{total}）", one line each, or "暂无户籍户归属该村民小组".
void open_group_households(ListPage& page, const Json& group);

}  // namespace orvel::client
