#pragma once
// The pickers that add an existing resident or household to a special register: how a
// candidate reads in the list and what joining the register sends.

#include <string>

#include "base/json.h"

namespace orvel::client {

// "#{id} {name} {id_card} {phone}" for a resident, "#{id} {household_no} {head_name}
// {house_address}" for a household.
std::string resident_pick_line(const Json& resident);
std::string household_pick_line(const Json& household);

struct RegisterJoin {
  Json body;
  std::string refusal;
};

// The body for a resident register (kind, e.g. "veterans") from the chosen resident and the
// extra fields as typed (key → text).
RegisterJoin resident_register_body(const std::string& kind, const Json& resident,
                                    const Json& extras);

// The body for a household register from the chosen household and the extra fields as typed:
// an empty identity number, phone, address or head name typed keeps the household's own.
RegisterJoin household_register_body(const Json& household, const Json& extras);

}  // namespace orvel::client
