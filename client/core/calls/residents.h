#pragma once
// The server's residents (/api/residents..., the identity-number check, moves and death
// registrations). Every call blocks until the answer: run it on a worker (worker.h).

#include <string>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of residents for the list's query parameters.
RecordPage list_residents(const Params& query);

// The resident with plain numbers where the role allows: {"item", "specials"}.
Json get_resident(long long id);

// Creates a resident; its new id.
long long create_resident(const Json& body);
// Replaces resident id's fields with those of body.
void update_resident(long long id, const Json& body);

// Moves the resident to the recycle bin.
void delete_resident(long long id);

// The residents other than exclude_id (0: none) holding the identity number: {"exists",
// "items"}.
Json check_id_card(const std::string& id_card, long long exclude_id);

// Death registration (death_date, death_cause, death_remark) and its undoing; the answers'
// message.
Json decease_resident(long long id, const Json& body);
Json revive_resident(long long id);

// One resident moved into a household or out of every one.
void move_resident(const Json& body);

// Many residents moved or registered deceased at once: {"success", "failed", "errors", ...}.
Json batch_move(const Json& body);
Json batch_decease(const Json& body);

}  // namespace orvel::client
