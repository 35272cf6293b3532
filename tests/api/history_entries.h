#pragma once
// The change history as the API tests read it: the entries written after a mark, oldest first,
// each as "entity#id/action/field/old/new/detail".

#include <string>
#include <vector>

#include "support/api_fixture.h"

namespace orvel::testing {

inline int64_t last_change_id(ApiServer& api) {
  auto conn = api.db().scope();
  return db::to_int(conn->scalar("SELECT MAX(id) FROM change_logs")).value_or(0);
}

inline std::vector<std::string> changes_since(ApiServer& api, int64_t mark) {
  auto conn = api.db().scope();
  std::vector<std::string> out;
  for (const auto& r : conn->query(
           "SELECT entity_type, entity_id, action, field_name, old_value, new_value, detail "
           "FROM change_logs WHERE id > %s ORDER BY id",
           {mark})) {
    out.push_back(r.text("entity_type") + "#" + r.text("entity_id") + "/" + r.text("action") + "/" +
                  r.text("field_name") + "/" + r.text("old_value") + "/" + r.text("new_value") +
                  "/" + r.text("detail"));
  }
  return out;
}

}  // namespace orvel::testing
