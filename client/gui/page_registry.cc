/*
 * Holds three lookup tables, each built once on first call as a function-local static. The first
 * maps page kinds to builders, and every list kind shares build_list_page. The second maps action
 * names to actions, and the third is a default-constructed PortalCheck.
 */
#include "client/gui/page_registry.h"

#include "client/gui/assistant_home.h"
#include "client/gui/list_page.h"
#include "client/gui/main_page.h"
#include "client/gui/password_dialog.h"

namespace orvel::client {

const std::map<std::string, PageBuilder>& page_builders() {
  static const std::map<std::string, PageBuilder> builders = {
      {"assistant_home", build_assistant_home},
      {"residents", build_list_page},
      {"households", build_list_page},
      {"houses", build_list_page},
      {"veterans", build_list_page},
      {"dibao_households", build_list_page},
      {"tekun_households", build_list_page},
      {"disabled_persons", build_list_page},
  };
  return builders;
}

const std::map<std::string, PageAction>& page_actions() {
  static const std::map<std::string, PageAction> actions = {
      {"_password", [](MainPage& main) { open_password_dialog(&main, main.user()); }},
  };
  return actions;
}

const PortalCheck& portal_check() {
  static const PortalCheck check;
  return check;
}

}  // namespace orvel::client
