#pragma once
// What of the menus and pages a user gets: the role and the build decide which menus, tabs,
// cards and pages exist for this main window.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/nav_data.h"

namespace orvel::client {

struct Navigation {
  std::vector<NavMenu> menus;                    // visible menus, with their visible items
  std::vector<FeatureCard> cards;                // the assistant menu's cards
  std::map<std::string, std::string> kind_menu;  // kind → menu id, from the visible items
};

// The system menu only for administrators; ledger and reimbursement (items and cards) only for
// reimbursement clerks; the insurance check only when it is available.
Navigation build_navigation(bool is_admin, bool is_clerk, bool yibao);

// How a page of kind sits in the body: the corner radius of its panel, or transparent.
struct PageSlot {
  int radius = 18;
  bool transparent = false;
};

// The slot of a page the main window may build for this user; nothing for administrator pages
// of other users, the insurance check when unavailable, actions and unknown kinds.
std::optional<PageSlot> page_slot(const std::string& kind, bool is_admin, bool yibao);

// Kinds beginning with "_" are actions run from a tab, not pages.
bool is_action_kind(const std::string& kind);

// Title and hint of the page header: the register tab's, else the page's, else the kind
// itself and no hint.
std::pair<std::string, std::string> header_text(const std::string& kind);

}  // namespace orvel::client
