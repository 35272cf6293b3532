#include "client/core/calls/households.h"

#include <string>

namespace orvel::client {

RecordPage list_households(const Params& query) {
  return get_record_page("/api/households", query);
}

void delete_household(long long id) {
  api().del("/api/households/" + std::to_string(id));
}

}  // namespace orvel::client
