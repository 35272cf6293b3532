/*
 * Reads and saves the organisation record, each in one api() call that returns the answer.
 */
#include "client/core/calls/org.h"

#include "client/core/api.h"

namespace orvel::client {

Json read_org() {
  return api().get("/api/org");
}

Json update_org(const Json& body) {
  return api().put("/api/org", body);
}

}  // namespace orvel::client
