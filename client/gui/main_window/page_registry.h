#pragma once
// Which pages and tab actions this build has. The main page builds a page the first time its
// kind is shown, through the builder registered here; a kind without a builder shows its header
// over an empty body. Every list kind with a page of its own gets the list page; other page
// families add one line per kind to page_builders(), and take their kinds off pages_not_built().

#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/json.h"

namespace orvel::client {

class MainPage;

struct Page {
  QWidget* widget = nullptr;
  // Loads the page's data (on a worker); run each time the page is shown. May be empty.
  std::function<void()> load;
  // Takes a dashboard jump's filters and loads with them, for a page that is not a list page
  // but has filters a count may name (the party page). May be empty.
  std::function<void(const Json& filters)> jump;
};

using PageBuilder = std::function<Page(MainPage& main, const std::string& kind)>;
using PageAction = std::function<void(MainPage& main)>;
// Whether a reimbursement clerk may enter the ledger and reimbursement pages now (the
// second-PIN check); registered with those pages.
using PortalCheck = std::function<bool(MainPage& main)>;

// kind → builder of its page.
const std::map<std::string, PageBuilder>& page_builders();

// kind → action run from a tab ("_password", "_check_update").
const std::map<std::string, PageAction>& page_actions();

// Kinds the menus and cards offer whose page or action is not built yet: their header shows
// over an empty body, their tab action does nothing.
const std::set<std::string>& pages_not_built();

// The second-PIN check; empty while no page that needs it is built.
const PortalCheck& portal_check();

}  // namespace orvel::client
