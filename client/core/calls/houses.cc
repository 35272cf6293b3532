/*
 * Lists houses as record pages and creates one by posting the body; the creation answer is
 * dropped.
 */
#include "client/core/calls/houses.h"

namespace orvel::client {

RecordPage list_houses(const Params& query) {
  return get_record_page("/api/houses", query);
}

void create_house(const Json& body) {
  api().post("/api/houses", body);
}

}  // namespace orvel::client
