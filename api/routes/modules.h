#pragma once
// Entry points of the route modules; the core registers them in a fixed order.

#include "core/facilities.h"
#include "core/http.h"

namespace orvel {

// Health, login and the own user record.
void register_core_routes(App& app, const Facilities& f);
// Organisation settings and the own password.
void register_security(App& app, const Facilities& f);

}  // namespace orvel
