/*
 * Decides which menus, items, feature cards and pages a user gets from three flags: administrator,
 * reimbursement clerk, and insurance-check availability. build_navigation filters the static
 * NAV_MENUS and FEATURE_CARDS and records each visible item's menu. page_slot decides whether a
 * kind may be built and how its panel looks. header_text resolves titles from the register tabs
 * first, then from the page info.
 */
#include "client/core/navigation.h"

#include <algorithm>

namespace orvel::client {

namespace {

bool item_visible(const std::string& kind, bool is_clerk, bool yibao) {
  if (kind == "ledger" || kind == "reimburse") return is_clerk;
  if (kind == "yibao_check") return yibao;
  return true;
}

const std::vector<std::string> kOtherPages = {
    "visits",       "buildings", "change_logs",    "dashboard", "screen",    "duplicates",
    "checkup",      "workbench", "todos",          "notices",   "reports",   "recycle",
    "grids",        "disputes",  "farm_subsidy",   "ledger",    "reimburse", "docs",
    "cert_archive", "head_card", "assistant_home", "theme",     "autostart"};
const std::vector<std::string> kAdminPages = {"op_logs", "users", "security", "village",
                                              "update_log"};

bool contains(const std::vector<std::string>& list, const std::string& kind) {
  return std::find(list.begin(), list.end(), kind) != list.end();
}

}  // namespace

Navigation build_navigation(bool is_admin, bool is_clerk, bool yibao) {
  Navigation nav;
  for (const auto& menu : NAV_MENUS) {
    // The system menu is skipped whole for non-administrators, so its kinds never enter kind_menu
    // either.
    if (menu.id == "system" && !is_admin) continue;
    // A menu whose items are all hidden is still added, with no items.
    NavMenu visible{menu.id, menu.title, {}};
    for (const auto& item : menu.items) {
      if (!item_visible(item.kind, is_clerk, yibao)) continue;
      visible.items.push_back(item);
      // A kind listed in several visible menus maps to the last of them.
      nav.kind_menu[item.kind] = menu.id;
    }
    nav.menus.push_back(std::move(visible));
  }
  for (const auto& card : FEATURE_CARDS) {
    if (item_visible(card.kind, is_clerk, yibao)) nav.cards.push_back(card);
  }
  return nav;
}

std::optional<PageSlot> page_slot(const std::string& kind, bool is_admin, bool yibao) {
  // Register tabs are checked first, so a kind found there takes their slot even if it is also
  // listed below.
  if (find_register_tab(kind)) return PageSlot{20, false};
  if (kind == "assistant_home") return PageSlot{18, true};
  // The default slot: radius 18, not transparent.
  if (contains(kOtherPages, kind)) return PageSlot{};
  if (kind == "yibao_check" && yibao) return PageSlot{};
  // Administrator pages get a slot only for administrators. For anyone else they fall through to
  // nothing.
  if (is_admin && contains(kAdminPages, kind)) return PageSlot{};
  return std::nullopt;
}

bool is_action_kind(const std::string& kind) {
  return !kind.empty() && kind.front() == '_';
}

std::pair<std::string, std::string> header_text(const std::string& kind) {
  if (const auto* tab = find_register_tab(kind)) return {tab->title, tab->hint};
  if (const auto* info = find_page_info(kind)) return {info->title, info->hint};
  // An unknown kind is its own title, with an empty hint.
  return {kind, ""};
}

}  // namespace orvel::client
