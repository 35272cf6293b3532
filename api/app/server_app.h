#pragma once
// Assembles the API: configuration, facilities, the schema brought up to date, the route
// modules in their fixed order, the signing secret.

#include <memory>

#include "base/config.h"
#include "http/app.h"
#include "http/facilities.h"

namespace orvel {

struct ServerApp {
  std::unique_ptr<Facilities> facilities;
  std::unique_ptr<App> app;
};

// Throws db::SchemaError (the database cannot be brought to this version's schema) and what
// connecting throws: the server must not start then.
std::unique_ptr<ServerApp> build_server_app(Config config);

// Every module's routes in their order, on an App with the given facilities (none: for the
// route listing, which needs no database).
std::unique_ptr<App> assemble_routes(const Facilities* facilities);

// The secret of the settings row jwt_secret, else the configured one, else a fresh one that is
// stored. Database errors leave the secret as it was.
void load_signing_secret(const Facilities& f);

}  // namespace orvel
