#pragma once
// The bodies of the dispute dialogs from what was typed, or the refusal and the field it names.

#include <string>

#include "base/json.h"

namespace orvel::client {

struct DisputeSave {
  Json body;
  std::string refusal, field;
};

// "登记": a title is required; the ids are whole numbers or null; an empty category or status
// takes "矛盾调解" / "待处理"; a date is YYYY-MM-DD or null.
DisputeSave new_dispute(const Json& entered);

// "更新状态" of record: the record's links and occurrence date kept, the edited fields, the
// category and status (the record's when left empty) and the close date, today's (today) when the status
// is "已办结" and none was typed, null when empty.
DisputeSave changed_dispute(const Json& record, const Json& entered, const std::string& today);

}  // namespace orvel::client
