#pragma once
// The residents' condition export ("居民条件导出"): age bounds, the age rule and the life status
// on top of the list's own filters.

#include <string>

#include "base/json.h"
#include "client/core/api.h"

namespace orvel::client {

struct ConditionExport {
  Params params;          // the query sent
  std::string file_name;  // the name the save dialog proposes
  std::string refusal;    // not empty: said instead of exporting
};

// entered holds age_min, age_max (texts), age_rule ("足月（满周岁）" / "按年份") and
// life_status; list_params are the residents list's current query parameters.
ConditionExport condition_export(const Json& entered, const Params& list_params);

}  // namespace orvel::client
