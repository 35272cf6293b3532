#pragma once
// The menus, tabs, titles, hints and column headers of the main window, as data in one place.
// Kinds beginning with "_" are actions, not pages.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvel::client {

struct NavItem {
  std::string kind;
  std::string title;
};

struct NavMenu {
  std::string id;
  std::string title;
  std::vector<NavItem> items;  // in tab order
};

// The assistant menu's feature cards, each on its own background tone.
struct FeatureCard {
  std::string kind;
  std::string title;
  std::string description;
  std::string tone;
};

struct ExtraField {
  std::string key;
  std::string label;
};

// A register tab: kind (also the route /api/{kind}), title, the menu it is listed under, list
// columns, the add button, and either the form it opens (mode) or what it picks first (pick:
// "resident" or "household").
struct RegisterTab {
  std::string kind;
  std::string title;
  std::string group;
  std::vector<std::string> columns;
  std::string add_label;
  std::string mode;
  std::string pick;
  std::string hint;
  std::string team_type;  // team tabs only
  std::vector<ExtraField> extra_fields;
};

// Header title and hint of a page that is not a register tab.
struct PageInfo {
  std::string kind;
  std::string title;
  std::string hint;
};

extern const std::vector<NavMenu> NAV_MENUS;
extern const std::vector<FeatureCard> FEATURE_CARDS;
// Houses, households, residents, villager groups and the four team rosters.
extern const std::vector<RegisterTab> BASE_TABS;
// The ten special registers.
extern const std::vector<RegisterTab> SPECIAL_TABS;
extern const std::vector<PageInfo> PAGE_INFO;
extern const std::map<std::string, std::string> COL_LABELS;
// The choice list of every relation-to-the-head field and filter, "户主" first.
extern const std::vector<std::string> HEAD_RELATION_OPTIONS;
// Role id and its text, in the order a role is offered.
extern const std::vector<std::pair<std::string, std::string>> ROLE_TEXTS;

// The register tab of kind, or nullptr.
const RegisterTab* find_register_tab(const std::string& kind);
// The title and hint of a page that is not a register tab, or nullptr.
const PageInfo* find_page_info(const std::string& kind);
// The header of a list column: the tab's own extra-field label, else COL_LABELS, else the key.
std::string column_label(const RegisterTab& tab, const std::string& key);
// The text of a role id; the id itself when unknown.
std::string role_text(const std::string& role);

}  // namespace orvel::client
