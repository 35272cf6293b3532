#include "client/core/calls/houses.h"

namespace orvel::client {

RecordPage list_houses(const Params& query) {
  return get_record_page("/api/houses", query);
}

}  // namespace orvel::client
