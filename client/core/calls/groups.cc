#include "client/core/calls/groups.h"

#include "client/core/api.h"

namespace orvel::client {

Json group_options() {
  Json answer = api().get("/api/groups/options");
  Json items = answer.is_object() ? answer.value("items", Json::array()) : Json::array();
  return items.is_array() ? items : Json::array();
}

}  // namespace orvel::client
