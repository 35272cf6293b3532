#include "core/server_app.h"

#include "core/settings.h"
#include "core/text.h"
#include "crypto/random.h"
#include "routes/modules.h"

namespace orvel {

void load_signing_secret(const Facilities& f) {
  try {
    auto conn = f.db();
    auto stored = get_setting(*conn, "jwt_secret");
    if (stored && !trim(*stored).empty()) {
      f.set_secret(trim(*stored));
      return;
    }
    if (!f.get_secret().empty()) return;
    std::string fresh = generate_signing_secret();
    set_setting(*conn, "jwt_secret", fresh);
    conn.close();
    f.set_secret(fresh);
  } catch (const std::exception&) {
    // Tokens keep the configured secret; a later start tries again.
  }
  if (f.get_secret().empty()) {
    // Without a database to keep it, a secret of this process still lets users log in.
    f.set_secret(generate_signing_secret());
  }
}

std::unique_ptr<ServerApp> build_server_app(Config config) {
  auto server = std::make_unique<ServerApp>();
  server->facilities = std::make_unique<Facilities>(std::move(config));
  const Facilities& f = *server->facilities;
  App& app = server->app;

  register_core_routes(app, f);
  register_houses(app, f);
  register_households(app, f);
  register_residents(app, f);
  register_specials(app, f);

  load_signing_secret(f);
  register_security(app, f);
  return server;
}

}  // namespace orvel
