#pragma once
// The JSON type of the whole system. Objects keep their keys in the order they were set, so
// an answer lists a row's columns in the order the query selected them.

#include <nlohmann/json.hpp>
#include <string>

namespace orvel {

using Json = nlohmann::ordered_json;

// A loosely typed value as text: a string as it is, null as empty text, anything else in
// JSON notation.
std::string json_text(const Json& value);

}  // namespace orvel
