/*
 * Masks ID card and phone numbers by UTF-8 character unless plain is set; values too short to mask
 * come back unchanged.
 */
#include "core/masking.h"

#include "core/text.h"

namespace orvel {

std::string mask_id_card(std::string_view value, bool plain) {
  auto chars = utf8_chars(value);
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
  // Exactly four stars, whatever the length between the first three and last four.
  std::string out = chars[0] + chars[1] + chars[2] + "****";
  for (size_t i = chars.size() - 4; i < chars.size(); ++i) out += chars[i];
  return out;
}

}  // namespace orvel
