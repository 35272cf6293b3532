/*
 * Reads the security status and asks for a new signing key by posting an empty object body.
 */
#include "client/core/calls/security.h"

#include "client/core/api.h"

namespace orvel::client {

Json read_security_status() {
  return api().get("/api/security/status");
}

void rotate_signing_key() {
  api().post("/api/security/jwt/rotate", Json::object());
}

}  // namespace orvel::client
