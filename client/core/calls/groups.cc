/*
 * Thin wrappers over the groups routes: lists go through get_record_page, writes go through api(),
 * and group_path builds the per-group address that update, delete and the household list share.
 */
#include "client/core/calls/groups.h"

#include <string>

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

std::string group_path(long long id) {
  return "/api/groups/" + std::to_string(id);
}

}  // namespace

RecordPage list_groups(const Params& query) {
  return get_record_page("/api/groups", query);
}

Json group_options() {
  Json answer = api().get("/api/groups/options");
  // Falls back to an empty array at each step, so a non-object answer and an items member that is
  // not an array both give an empty list.
  Json items = answer.is_object() ? answer.value("items", Json::array()) : Json::array();
  return items.is_array() ? items : Json::array();
}

long long create_group(const Json& body) {
  Json answer = api().post("/api/groups", body);
  return answer.is_object() ? as_number(answer.value("id", Json())) : 0;
}

void update_group(long long id, const Json& body) {
  api().put(group_path(id), body);
}

void delete_group(long long id) {
  api().del(group_path(id));
}

RecordPage group_households(long long id) {
  return get_record_page(group_path(id) + "/households", {{"page_size", "200"}});
}

}  // namespace orvel::client
