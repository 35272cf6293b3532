#pragma once
// The server's registered households (/api/households..., the household-number check, the
// head change and split with their previews). Every call blocks until the answer: run it on a
// worker (worker.h).

#include <string>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of households for the list's query parameters.
RecordPage list_households(const Params& query);

// Creates a household; its new id.
long long create_household(const Json& body);

// Moves the household to the recycle bin.
void delete_household(long long id);

// The households holding the number: {"exists", "items"}.
Json check_household_no(const std::string& household_no);

// The light dossier (no visits, attachments or history), numbers plain where allowed.
Json household_dossier_lite(long long id);

// The head change's preview and its application.
Json change_head_preview(long long id, long long new_head, const std::string& old_head_relation);
Json change_head(long long id, const Json& body);

// The split's preview and its application.
Json split_preview(long long id, long long new_head);
Json split_household(long long id, const Json& body);

// The flags (is_vacant, is_separated, actual_address), the head's land area and the group.
void set_household_flags(long long id, const Json& body);
void set_household_land_area(long long id, double land_area);
void set_household_group(long long id, const Json& group_id);

}  // namespace orvel::client
