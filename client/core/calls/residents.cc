#include "client/core/calls/residents.h"

#include <string>

namespace orvel::client {

RecordPage list_residents(const Params& query) {
  return get_record_page("/api/residents", query);
}

void delete_resident(long long id) {
  api().del("/api/residents/" + std::to_string(id));
}

}  // namespace orvel::client
