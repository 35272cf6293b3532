#pragma once
// Entry points of the route modules; the core registers them in a fixed order.

#include "core/facilities.h"
#include "core/http.h"

namespace orvel {

// Health, login and the own user record.
void register_core_routes(App& app, const Facilities& f);
// Houses with their map positions.
void register_houses(App& app, const Facilities& f);
// Households, their dossier and the household-number check.
void register_households(App& app, const Facilities& f);
// The special registers (veterans, party members, allowance households, disabled persons).
void register_specials(App& app, const Facilities& f);
// Residents: the register list, records, editing and the identity-number check.
void register_residents(App& app, const Facilities& f);
// Organisation settings and the own password.
void register_security(App& app, const Facilities& f);

}  // namespace orvel
