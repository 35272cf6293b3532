/*
 * Wraps the party routes: branches, roster and awards are lists read by get_record_page, updates
 * and deletes go through api(), and creations return the id that new_id reads from the answer. The
 * route spellings differ (party-branches, party/members, party_members, party-awards), and each is
 * used as written.
 */
#include "client/core/calls/party.h"

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

long long new_id(const Json& answer) {
  // The new id is whatever as_number makes of the answer's id member, given as a null Json when
  // that member is missing.
  return as_number(answer.value("id", Json()));
}

}  // namespace

Json party_summary() {
  return api().get("/api/party/summary");
}

RecordPage list_party_branches(const Params& query) {
  return get_record_page("/api/party-branches", query);
}

long long create_party_branch(const Json& body) {
  return new_id(api().post("/api/party-branches", body));
}

void update_party_branch(long long id, const Json& body) {
  api().put("/api/party-branches/" + std::to_string(id), body);
}

void delete_party_branch(long long id) {
  api().del("/api/party-branches/" + std::to_string(id));
}

RecordPage list_party_roster(const Params& query) {
  return get_record_page("/api/party/members", query);
}

void update_party_member(long long id, const Json& body) {
  api().put("/api/party_members/" + std::to_string(id), body);
}

void delete_party_member(long long id) {
  api().del("/api/party_members/" + std::to_string(id));
}

RecordPage list_party_awards(const Params& query) {
  return get_record_page("/api/party-awards", query);
}

long long create_party_award(const Json& body) {
  return new_id(api().post("/api/party-awards", body));
}

void delete_party_award(long long id) {
  api().del("/api/party-awards/" + std::to_string(id));
}

}  // namespace orvel::client
