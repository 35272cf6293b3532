#pragma once
// "网格管理": the grids with their statistics and staff, and the households of the grid chosen.

#include <string>

#include "client/gui/main_window/page_registry.h"

namespace orvel::client {

class MainPage;

Page build_grids(MainPage& main, const std::string& kind);

}  // namespace orvel::client
