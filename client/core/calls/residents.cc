/*
 * Wraps the resident routes: resident_path builds the per-resident address, lists go through
 * get_record_page, and creation returns the answer's id (0 for a non-object answer). The other
 * calls hand their body to api() and return its answer untouched.
 */
#include "client/core/calls/residents.h"

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

std::string resident_path(long long id) {
  return "/api/residents/" + std::to_string(id);
}

}  // namespace

RecordPage list_residents(const Params& query) {
  return get_record_page("/api/residents", query);
}

Json get_resident(long long id) {
  return api().get(resident_path(id), {{"online", "true"}});
}

long long create_resident(const Json& body) {
  Json answer = api().post("/api/residents", body);
  return answer.is_object() ? as_number(answer.value("id", Json())) : 0;
}

void update_resident(long long id, const Json& body) {
  api().put(resident_path(id), body);
}

void delete_resident(long long id) {
  api().del(resident_path(id));
}

Json check_id_card(const std::string& id_card, long long exclude_id) {
  Params params = {{"id_card", id_card}};
  // exclude_id is sent only when it is positive: 0 sends id_card alone, while 42 adds
  // exclude_id=42.
  if (exclude_id > 0) params.emplace_back("exclude_id", std::to_string(exclude_id));
  return api().get("/api/check/id_card", params);
}

Json decease_resident(long long id, const Json& body) {
  return api().post(resident_path(id) + "/decease", body);
}

Json revive_resident(long long id) {
  // A revival carries no fields, so the body is an empty object.
  return api().post(resident_path(id) + "/revive", Json::object());
}

void move_resident(const Json& body) {
  api().post("/api/residents/move", body);
}

Json batch_move(const Json& body) {
  return api().post("/api/residents/batch-move", body);
}

Json batch_decease(const Json& body) {
  return api().post("/api/residents/batch-decease", body);
}

}  // namespace orvel::client
