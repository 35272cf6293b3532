/*
 * Wraps the household routes: each call builds its path from household_path and hands the body or
 * query straight to api(), returning the answer untouched, except that lists are read by
 * get_record_page and creation is reduced to the new id. The head change and the split each come
 * as a GET preview and a separate POST that applies it.
 */
#include "client/core/calls/households.h"

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

std::string household_path(long long id) {
  return "/api/households/" + std::to_string(id);
}

}  // namespace

RecordPage list_households(const Params& query) {
  return get_record_page("/api/households", query);
}

long long create_household(const Json& body) {
  Json answer = api().post("/api/households", body);
  // A non-object answer gives 0 instead of reading id from it.
  return answer.is_object() ? as_number(answer.value("id", Json())) : 0;
}

void delete_household(long long id) {
  api().del(household_path(id));
}

Json check_household_no(const std::string& household_no) {
  return api().get("/api/check/household_no", {{"household_no", household_no}});
}

Json household_dossier_lite(long long id) {
  return api().get(household_path(id) + "/dossier", {{"online", "true"}, {"lite", "true"}});
}

Json change_head_preview(long long id, long long new_head, const std::string& old_head_relation) {
  return api().get(
      household_path(id) + "/change-head-preview",
      {{"new_head_id", std::to_string(new_head)}, {"old_head_relation", old_head_relation}});
}

Json change_head(long long id, const Json& body) {
  // The apply step posts to the change-head-recalc route, a different name from the preview's
  // change-head-preview.
  return api().post(household_path(id) + "/change-head-recalc", body);
}

Json split_preview(long long id, long long new_head) {
  return api().get(household_path(id) + "/split-preview",
                   {{"new_head_id", std::to_string(new_head)}});
}

Json split_household(long long id, const Json& body) {
  return api().post(household_path(id) + "/split", body);
}

void set_household_flags(long long id, const Json& body) {
  api().put(household_path(id) + "/flags", body);
}

void set_household_land_area(long long id, double land_area) {
  api().put(household_path(id) + "/land-area", Json{{"land_area", land_area}});
}

void set_household_group(long long id, const Json& group_id) {
  // group_id is a Json value sent exactly as given, so the caller decides what kind of value goes
  // out.
  api().put(household_path(id) + "/group", Json{{"group_id", group_id}});
}

}  // namespace orvel::client
