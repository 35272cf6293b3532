#include "client/core/calls/org.h"

#include "client/core/api.h"

namespace orvel::client {

Json read_org() {
  return api().get("/api/org");
}

}  // namespace orvel::client
