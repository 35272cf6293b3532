/*
 * Turns a change_logs row into the entry users read. When the user may not see numbers in full,
 * the before and after values of an identity-number or phone change are masked.
 */
#include "features/changes/change_entries.h"

#include "base/masking.h"
#include "http/json_values.h"

namespace orvel {

Json change_entry_json(const db::Row& row, bool plain) {
  Json entry = row_to_json(row);
  if (plain) return entry;
  std::string field = row.text("field_name");
  if (!is_masked_column(field)) return entry;
  for (const char* side : {"old_value", "new_value"}) {
    auto it = entry.find(side);
    // A null or non-text value is left as stored.
    if (it == entry.end() || !it->is_string()) continue;
    // id_card values get the identity-number mask, and every other masked field gets the phone
    // mask.
    std::string value = it->get<std::string>();
    *it = field == "id_card" ? mask_id_card(value, false) : mask_phone(value, false);
  }
  return entry;
}

}  // namespace orvel
