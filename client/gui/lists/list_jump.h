#pragma once
// Opening a page with filters from elsewhere (the workbench, the dashboard, other pages).

#include <string>

#include "base/json.h"

namespace orvel::client {

class MainPage;

// Shows kind (which loads its current page); 250 ms later, for a list page, applies the jump's
// filters (flag, life_status, special, gender, service_status, status; age_min, age_max,
// death_from, death_to as bounds shown in the filter bar, cleared first for residents) and
// loads page 1 with them; a page with a jump of its own (the party page) takes the filters;
// the grids, farm-subsidy, ledger, reimbursement, document and
// head-card pages reload instead. Nothing happens later when kind could not be shown.
void _stat_goto(MainPage& main, const std::string& kind, const Json& filters);

}  // namespace orvel::client
