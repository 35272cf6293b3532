#pragma once
// The person card's "党支部": binding a party member to a branch through his resident record,
// so that his register record and the branch roster follow.

#include <functional>

class QWidget;

namespace orvel::client {

class MainPage;

// Reads the resident rid and the branches on a worker, then opens the dialog "绑定党支部" over
// parent. "保存绑定" reads the resident afresh and sends his whole record with the branch; then
// "完成", the residents and party lists reload, and done runs (the card reopens).
void open_branch_binding(MainPage& main, QWidget* parent, long long rid,
                         std::function<void()> done);

}  // namespace orvel::client
