#pragma once
// The card page of the assistant menu: one card per feature the user has, in a grid whose
// column count follows the page width.

#include <string>

#include "client/gui/main_window/page_registry.h"

namespace orvel::client {

Page build_assistant_home(MainPage& main, const std::string& kind);

}  // namespace orvel::client
