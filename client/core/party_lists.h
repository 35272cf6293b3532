#pragma once
// The cadre team rosters and the party file's lists as lists of the list page (list_kinds.h):
// the four teams (each its own page), and the party branches, roster and awards that the party
// page holds.

#include <vector>

#include "client/core/list_kinds.h"

namespace orvel::client {

std::vector<ListKind> party_list_kinds();

}  // namespace orvel::client
