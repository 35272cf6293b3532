/*
 * Maps page kinds to the functions that build them, and tab kinds to the actions they run. Each
 * table is made once on first use and shared for the program's life. page_builders() merges fixed
 * entries for the office, party and admin pages with one list-page entry for each list kind that
 * has a page of its own.
 */
#include "client/gui/main_window/page_registry.h"

#include "client/core/list_kinds.h"
#include "client/gui/admin/security_page.h"
#include "client/gui/admin/village_page.h"
#include "client/gui/party/party_page.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/login/password_dialog.h"
#include "client/gui/main_window/assistant_home.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/office/buildings_page.h"
#include "client/gui/office/grids_page.h"
#include "client/gui/office/reports_page.h"
#include "client/gui/office/workbench_page.h"

namespace orvel::client {

const std::map<std::string, PageBuilder>& page_builders() {
  // A function-local static, so the map is built on the first call only, and C++ makes that first
  // initialisation thread-safe.
  static const std::map<std::string, PageBuilder> builders = [] {
    std::map<std::string, PageBuilder> made = {
        {"assistant_home", build_assistant_home},
        {"workbench", build_workbench},
        {"buildings", build_buildings},
        {"grids", build_grids},
        {"reports", build_reports},
        {"party_members", build_party_page},
        {"security", build_security_page},
        {"village", build_village_page},
    };
    for (const auto& list_kind : list_kinds()) {
      // emplace leaves an existing key untouched, so a kind already given its own builder above
      // keeps that builder instead of the list page.
      if (list_kind.own_page) made.emplace(list_kind.kind, build_list_page);
    }
    return made;
  }();
  return builders;
}

const std::map<std::string, PageAction>& page_actions() {
  static const std::map<std::string, PageAction> actions = {
      {"_password", [](MainPage& main) { open_password_dialog(&main, main.user()); }},
  };
  return actions;
}

const std::set<std::string>& pages_not_built() {
  static const std::set<std::string> kinds = {
      // 民政救助
      "only_children", "two_daughter_households", "unsupported_children", "shidu_elderly",
      "shinen_elderly",
      // 乡簿助手
      "farm_subsidy", "ledger", "reimburse", "head_card", "yibao_check", "docs", "cert_archive",
      // 分析质检
      "dashboard", "screen", "duplicates", "checkup",
      // 系统管理
      "update_log",
      // 个人设置
      "theme", "autostart", "_check_update"};
  return kinds;
}

const PortalCheck& portal_check() {
  // Default-constructed, so the function is empty, and a caller must test it before calling it.
  static const PortalCheck check;
  return check;
}

}  // namespace orvel::client
