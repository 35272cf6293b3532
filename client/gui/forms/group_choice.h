#pragma once
// The villager group choice of the household form and the household's group dialog.

#include "base/json.h"

class QComboBox;

namespace orvel::client {

// Fills box, which holds "未分组", with the groups ("{id} · {name}") read on a worker, then
// chooses the group of current_id when it is among them. A failed read is shown over the box's
// window ("失败") only when report_failure is set; the box then keeps "未分组" alone.
void fill_group_choices(QComboBox* box, const Json& current_id, bool report_failure = false);

}  // namespace orvel::client
