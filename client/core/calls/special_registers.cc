/*
 * Lists the special registers as record pages, adds rows by posting to /api/{kind}, and collects
 * the party branches into a JSON array.
 */
#include "client/core/calls/special_registers.h"

namespace orvel::client {

RecordPage list_veterans(const Params& query) {
  return get_record_page("/api/veterans", query);
}

RecordPage list_dibao_households(const Params& query) {
  return get_record_page("/api/dibao_households", query);
}

RecordPage list_tekun_households(const Params& query) {
  return get_record_page("/api/tekun_households", query);
}

RecordPage list_disabled_persons(const Params& query) {
  return get_record_page("/api/disabled_persons", query);
}

void add_to_register(const std::string& kind, const Json& body) {
  api().post("/api/" + kind, body);
}

Json party_branches() {
  Json branches = Json::array();
  // Only the first page is read, with an empty q and page_size 200, so the array holds at most
  // what that one page returns.
  for (auto& branch :
       get_record_page("/api/party-branches", {{"q", ""}, {"page_size", "200"}}).items) {
    branches.push_back(std::move(branch));
  }
  return branches;
}

}  // namespace orvel::client
