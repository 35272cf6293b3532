#pragma once
// What the batch move and the batch death registration report when they are done.

#include <string>

#include "base/json.h"

namespace orvel::client {

// "成功 {success}，失败 {failed}", then up to 8 errors, one per line, as "#{id} {error}".
std::string batch_move_summary(const Json& answer);

// The same, with the heads among the deceased first: "原户主：" and up to 8 of them as
// "{name}(户#{household_id})" joined by "、", and "请及时做户主变更" on the next line.
std::string batch_decease_summary(const Json& answer);

}  // namespace orvel::client
