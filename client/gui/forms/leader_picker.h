#pragma once
// "选择户籍户 → 填入组长": choosing a household whose head becomes a group's leader.

#include <functional>

#include "base/json.h"

class QWidget;

namespace orvel::client {

// Opens the picker over parent and searches at once with an empty search. Each search asks
// for the first 50 matching households on a worker; a failure is shown ("错误").
// "用此户户主作为组长" hands the chosen household's record to chosen and closes the picker;
// with nothing chosen it says "请先选择一户".
void pick_leader(QWidget* parent, std::function<void(const Json& household)> chosen);

}  // namespace orvel::client
