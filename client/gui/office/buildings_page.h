#pragma once
// "楼栋视图": buildings, units and rooms with the households living there, as a tree.

#include <string>

#include "client/gui/main_window/page_registry.h"

namespace orvel::client {

class MainPage;

Page build_buildings(MainPage& main, const std::string& kind);

}  // namespace orvel::client
