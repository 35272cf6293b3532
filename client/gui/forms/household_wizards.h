#pragma once
// The head-change wizard ("户主变更向导") and the split wizard ("分户向导"). Both read the
// household's living members, show the server's preview of what the change will do, and apply
// exactly the previewed plan: when the household changed in between, the server refuses
// ("户内成员已变化，请重新预览"), the wizard says so and previews again.

class QWidget;

namespace orvel::client {

class MainPage;

void change_head_dialog(MainPage& main, QWidget* parent, long long hid);
void split_household_dialog(MainPage& main, QWidget* parent, long long hid);

}  // namespace orvel::client
