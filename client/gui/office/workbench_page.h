#pragma once
// "工作台", the start page after every login: the slogan, the village profile, the teams and
// group leaders, the count cards that open their lists, and the first to-dos and notices.

#include <string>

#include "client/gui/main_window/page_registry.h"

namespace orvel::client {

class MainPage;

// The page registry's builder; the page loads each time it is shown.
Page build_workbench(MainPage& main, const std::string& kind);

}  // namespace orvel::client
