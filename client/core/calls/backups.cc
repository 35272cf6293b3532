#include "client/core/calls/backups.h"

#include "client/core/api.h"

namespace orvel::client {

void run_auto_backup(const std::string& password) {
  api().post("/api/backups/auto", Json{{"password", password}}, 120);
}

}  // namespace orvel::client
