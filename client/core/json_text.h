#pragma once
// How the client reads loosely typed JSON values coming from the server or from its own small
// settings files. A value as text is orvel::json_text (base/json.h).

#include <string>

#include "base/json.h"

namespace orvel::client {

// The value's truth: false for null, false, 0, empty text, empty list or object; true otherwise.
bool truthy(const Json& value);

// The value as a whole number: numbers (fractions cut), booleans as 0/1, text holding a whole
// number; anything else gives 0.
long long as_number(const Json& value);

// The member key of an object as text ("" when the value is not an object or has no such key).
std::string member_text(const Json& object, const char* key);

}  // namespace orvel::client
