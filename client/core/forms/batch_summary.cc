/*
 * Builds the texts shown after a batch move or a batch death registration from the server's
 * answer. Both start with the success and failure counts and end with the error lines. The death
 * summary puts the listed former heads between the two. An answer that is not an object gives only
 * the counts, read from an empty object.
 */
#include "client/core/forms/batch_summary.h"

#include <vector>

#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// The cap for both the error lines and the former heads. Entries past the eighth are dropped with
// no "more" marker.
constexpr size_t kShown = 8;

std::string counts(const Json& answer) {
  return "成功 " + std::to_string(as_number(answer.value("success", Json()))) + "，失败 " +
         std::to_string(as_number(answer.value("failed", Json())));
}

std::string error_lines(const Json& answer) {
  std::string out;
  const Json errors = answer.value("errors", Json::array());
  // The is_array check covers an "errors" member that is present but not an array. Each line
  // starts with a newline, so the block can be appended straight after the counts.
  for (size_t i = 0; errors.is_array() && i < errors.size() && i < kShown; ++i) {
    out += "\n#" + std::to_string(as_number(errors[i].value("id", Json()))) + " " +
           member_text(errors[i], "error");
  }
  return out;
}

}  // namespace

std::string batch_move_summary(const Json& answer) {
  if (!answer.is_object()) return counts(Json::object());
  return counts(answer) + error_lines(answer);
}

std::string batch_decease_summary(const Json& answer) {
  if (!answer.is_object()) return counts(Json::object());
  std::string out = counts(answer);
  const Json heads = answer.value("warn_heads", Json::array());
  // The heads block is added only when warn_heads is a non-empty array. Otherwise the counts are
  // followed directly by the errors.
  if (heads.is_array() && !heads.empty()) {
    std::vector<std::string> names;
    for (size_t i = 0; i < heads.size() && i < kShown; ++i) {
      names.push_back(member_text(heads[i], "name") + "(户#" +
                      std::to_string(as_number(heads[i].value("household_id", Json()))) + ")");
    }
    out += "\n原户主：" + join(names, "、") + "\n请及时做户主变更";
  }
  return out + error_lines(answer);
}

}  // namespace orvel::client
