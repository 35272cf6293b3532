/*
 * Turns JSON values into plain text: strings unquoted, null as empty.
 */
#include "base/json.h"

namespace orvel {

std::string json_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

}  // namespace orvel
