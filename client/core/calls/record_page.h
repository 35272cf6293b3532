#pragma once
// A page of rows as every list route answers it ({"total": n, "items": [...]}), read once here
// so that no screen picks the answer apart itself.

#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"

namespace orvel::client {

struct RecordPage {
  long long total = 0;  // the answer's total; the number of items when it gives none or 0
  std::vector<Json> items;
  Json summary;  // the answer's counts by kind, where it gives them (the to-do list)
};

// The page of an answer; a missing or malformed items member gives no rows.
RecordPage read_record_page(const Json& answer);

// GET path with query and read the answer as a page of rows. Blocks: call it on a worker.
RecordPage get_record_page(const std::string& path, const Params& query);

}  // namespace orvel::client
