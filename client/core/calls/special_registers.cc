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

}  // namespace orvel::client
