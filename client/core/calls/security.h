#pragma once
// The server's security settings (GET /api/security/status, POST /api/security/jwt/rotate).
// Every call blocks until the answer: run it on a worker (worker.h).

#include "base/json.h"

namespace orvel::client {

// must_change_password, jwt_customized, last_backup_at, backup_interval_hours.
Json read_security_status();

// Draws a new token-signing key on the server: every login ends.
void rotate_signing_key();

}  // namespace orvel::client
