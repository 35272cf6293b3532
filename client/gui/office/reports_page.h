#pragma once
// "报表中心": the special-register workbooks and the population-structure report.

#include <string>

#include "client/gui/main_window/page_registry.h"

namespace orvel::client {

class MainPage;

Page build_reports(MainPage& main, const std::string& kind);

}  // namespace orvel::client
