#pragma once
// "删除" on the residents and households lists: the selected records to the recycle bin.

namespace orvel::client {

class ListPage;

// After the question "确认软删除", moves the selected records (separator rows left out) one
// call each, in selection order, on a worker; a progress window shows when that takes a while
// and the button waits meanwhile. Then the list reloads and "完成" says so, or "部分失败" lists
// the first 8 failures ("#{id} {text}"). Nothing selected: "请先选中要删除的记录".
void soft_delete_selected(ListPage& page);

}  // namespace orvel::client
