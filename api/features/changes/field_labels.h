#pragma once
// The names users read for the register's columns in the change history: the detail of a
// field's change ("手机号变更") and the field column of the history listing.

#include <array>
#include <string>
#include <string_view>

namespace orvel {

struct FieldLabel {
  std::string_view field;
  std::string_view label;
};

extern const std::array<FieldLabel, 14> FIELD_LABELS;

// The field's label, else the field name itself (empty for an empty name).
std::string field_label(std::string_view field);

}  // namespace orvel
