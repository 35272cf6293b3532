#pragma once
// "恢复选中" and "彻底删除" of the recycle bin page.

namespace orvel::client {

class ListPage;

// The selected records, one request per kind of record (residents, households), behind a
// progress window that can be cancelled before the next request; "完成" lists what each
// request did. The bin and the resident and household lists reload.
void restore_selected(ListPage& page);
// The same after the question "危险操作" (administrators).
void purge_selected(ListPage& page);

}  // namespace orvel::client
