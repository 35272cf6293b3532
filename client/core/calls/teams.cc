/*
 * Wraps the committee_members routes for cadre teams and lists the grids for assignment, each call
 * making one api() request.
 */
#include "client/core/calls/teams.h"

#include "client/core/json_text.h"

namespace orvel::client {

RecordPage list_team_members(const Params& query) {
  return get_record_page("/api/committee_members", query);
}

long long create_team_member(const Json& body) {
  return as_number(api().post("/api/committee_members", body).value("id", Json()));
}

void update_team_member(long long id, const Json& body) {
  api().put("/api/committee_members/" + std::to_string(id), body);
}

void delete_team_member(long long id) {
  api().del("/api/committee_members/" + std::to_string(id));
}

std::vector<Json> list_all_grids() {
  // Asks for page 1 only, with page_size 200 and mine=false, so grids outside the user's own are
  // included.
  return get_record_page("/api/grids", {{"mine", "false"}, {"page", "1"}, {"page_size", "200"}})
      .items;
}

}  // namespace orvel::client
