#pragma once
// The change history's writer. Every record of what happened to a resident or a household goes
// through write_change, on the connection of the route that made the change, so the entries
// commit or roll back together with that route's work. Route handlers do not call these
// directly: they record through their request context, which calls the writers installed here.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/connection.h"
#include "http/facilities.h"

namespace orvel {

// One change_logs row for the acting user (null when none). The old and new values and the
// detail are stored cut to 500 characters.
void write_change(db::Connection& conn, std::optional<int64_t> user_id, const ChangeRecord& record);

// For each listed field in its order, one write_change with the action when the text of the old
// value differs from that of the new one, with the detail "{label}变更". Text forms make null
// and empty text alike and the number 3 and the text "3" alike; a field absent from either side
// reads as empty.
void diff_and_log(db::Connection& conn, std::optional<int64_t> user_id, const std::string& entity,
                  int64_t id, const Json& old_row, const Json& new_values,
                  const std::vector<std::string>& fields, const std::string& action = "update");

// Makes the two the writers every route records its changes with.
void install_change_writers(ChangeWriters& writers);

}  // namespace orvel
