#pragma once
// Change-history entries as users read them. An entry of an identity number or a phone carries
// the number before and after: for a user who sees the register's numbers masked, those values
// are masked the same way, wherever the history is shown.

#include "base/json.h"
#include "db/row.h"

namespace orvel {

// The entry's columns (and whatever else the row selected), its old and new values masked
// unless plain when its field is id_card or phone.
Json change_entry_json(const db::Row& row, bool plain);

}  // namespace orvel
