#pragma once
// The villager group form ("新增村民小组" / "编辑村民小组").

#include "base/json.h"

class QWidget;

namespace orvel::client {

class MainPage;

// Opens the form over parent, empty, or filled from edit_item (a record of the groups list,
// whose id names the group to update). "从户籍选户填入组长" brings a household's head in as the
// leader. "保存" refuses a blank name and an order that is not a whole number, then sends the
// group on a worker while the button waits; a refusal by the server is shown over the form,
// which stays open with what was typed. After a save the form closes and the groups list and
// the group filter choices of the household and resident lists reload.
void _group_form(MainPage& main, QWidget* parent, const Json& edit_item);

}  // namespace orvel::client
