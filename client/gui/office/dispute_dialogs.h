#pragma once
// "登记" and "更新状态" of the disputes and petitions page.

namespace orvel::client {

class ListPage;

// A new dispute or petition; the list reloads after the save.
void add_dispute_dialog(ListPage& page);

// The state of the dispute selected in page; the list reloads after the save.
void update_selected_dispute(ListPage& page);

}  // namespace orvel::client
