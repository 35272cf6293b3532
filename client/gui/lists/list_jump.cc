#include "client/gui/lists/list_jump.h"

#include <QTimer>
#include <set>

#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"

namespace orvel::client {

namespace {

// Pages that are not list pages and reload by their own loader after a jump.
const std::set<std::string> kSelfLoading = {"grids", "farm_subsidy", "ledger", "reimburse", "docs",
                                            "head_card"};

}  // namespace

void _stat_goto(MainPage& main, const std::string& kind, const Json& filters) {
  main.show_kind(kind);
  MainPage* owner = &main;
  QTimer::singleShot(250, owner, [owner, kind, filters] {
    if (owner->current_kind() != kind) return;
    if (ListPage* list = find_list_page(*owner, kind)) {
      list->apply_jump(filters);
      // The jump's filters usually narrow the list; the page the user had open may not exist
      // among the matches.
      list->load(1);
      return;
    }
    Page* page = owner->_ensure_page(kind);
    if (page && page->jump) {
      page->jump(filters);
    } else if (page && page->load && kSelfLoading.count(kind)) {
      page->load();
    }
  });
}

}  // namespace orvel::client
