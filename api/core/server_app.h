#pragma once
// Assembles the API: configuration, facilities, the core's routes and the feature modules in
// their fixed order (route matching takes the first registered route that fits, so the order
// is the precedence). The signing secret is loaded from the settings just before the security
// module.

#include <memory>

#include "core/config.h"
#include "core/facilities.h"
#include "core/http.h"

namespace orvel {

struct ServerApp {
  std::unique_ptr<Facilities> facilities;
  App app;
};

std::unique_ptr<ServerApp> build_server_app(Config config);

// The secret of the settings row jwt_secret, else the configured one, else a fresh one that is
// stored. Database errors leave the secret as it was.
void load_signing_secret(const Facilities& f);

}  // namespace orvel
