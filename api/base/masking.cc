/*
 * Masks identity and phone numbers character by character, counting the pieces utf8_chars splits
 * the value into, and applies both masks to the matching fields of a JSON row.
 */
#include "base/masking.h"

#include "base/text.h"

namespace orvel {

std::string mask_id_card(std::string_view value, bool plain) {
  auto chars = utf8_chars(value);
  // Example: an 18-character identity number keeps characters 0 to 3 and 14 to 17, with 10 stars
  // between.
  if (plain || chars.size() < 8) return std::string(value);
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i) {
    out += (i < 4 || i >= chars.size() - 4) ? chars[i] : std::string("*");
  }
  return out;
}

std::string mask_phone(std::string_view value, bool plain) {
  auto chars = utf8_chars(value);
  if (plain || chars.size() < 7) return std::string(value);
  // An 11-digit phone such as 12345678901 becomes 123****8901, with four stars whatever the
  // middle's length.
  std::string out = chars[0] + chars[1] + chars[2] + "****";
  for (size_t i = chars.size() - 4; i < chars.size(); ++i) out += chars[i];
  return out;
}

bool is_masked_column(std::string_view column) {
  auto dot = column.rfind('.');
  // Only the part after the last dot is compared: "p.phone" matches, "phone_note" does not.
  if (dot != std::string_view::npos) column.remove_prefix(dot + 1);
  return column == "id_card" || column == "phone";
}

void mask_row_numbers(nlohmann::ordered_json& row, bool plain) {
  if (plain || !row.is_object()) return;
  if (auto it = row.find("id_card"); it != row.end() && it->is_string()) {
    *it = mask_id_card(it->get<std::string>(), false);
  }
  if (auto it = row.find("phone"); it != row.end() && it->is_string()) {
    *it = mask_phone(it->get<std::string>(), false);
  }
}

}  // namespace orvel
