#pragma once
// The head-change wizard ("户主变更向导") and the split wizard ("分户向导"). Both read the
// household's living members, show the server's preview of what the change will do, and apply
// exactly the previewed plan: when the household changed in between, the server refuses
// ("户内成员已变化，请重新预览"), the wizard says so and previews again.

#include <functional>

class QWidget;

namespace orvel::client {

class MainPage;

// after runs once the change is applied (the dossier opens itself again).
void change_head_dialog(MainPage& main, QWidget* parent, long long hid,
                        std::function<void()> after = {});
// new_household, when given, is offered the new household's id after a split ("打开新户").
void split_household_dialog(MainPage& main, QWidget* parent, long long hid,
                            std::function<void()> after = {},
                            std::function<void(long long)> new_household = {});

}  // namespace orvel::client
