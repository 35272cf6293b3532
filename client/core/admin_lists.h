#pragma once
// The administrator's lists as lists of the list page (list_kinds.h): the server's backup files
// (part of the security page), the operation log and the accounts.

#include <vector>

#include "client/core/list_kinds.h"

namespace orvel::client {

std::vector<ListKind> admin_list_kinds();

}  // namespace orvel::client
