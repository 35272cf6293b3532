/*
 * Builds the buildings page: a refresh bar over a two-column tree, which fill() rebuilds from a
 * building_tree() answer as buildings, units, rooms and household leaves. The page's load runs
 * that call on a worker each time the page is shown and on 刷新. Double-clicking a node that carries
 * a household id opens that household's dossier.
 */
#include "client/gui/office/buildings_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/core/building_tree_text.h"
#include "client/core/calls/office_registers.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The household a node opens (a room: its first household), kept on the node.
constexpr int kHouseholdRole = Qt::UserRole + 1;

const Json& members(const Json& node, const char* key) {
  // A static empty array lets callers loop over a missing or non-array key with no special case,
  // and the returned reference stays valid after the call.
  static const Json none = Json::array();
  auto it = node.find(key);
  return it != node.end() && it->is_array() ? *it : none;
}

void fill(QTreeWidget* tree, const Json& answer) {
  // clear() drops every old item first, so a reload never duplicates nodes; an answer that is not
  // an object leaves the tree empty.
  tree->clear();
  if (!answer.is_object()) return;
  for (const auto& building : members(answer, "items")) {
    auto* building_item = new QTreeWidgetItem(tree, {qs(building_title(building))});
    for (const auto& unit : members(building, "units")) {
      auto* unit_item = new QTreeWidgetItem(building_item, {qs(unit_title(unit))});
      for (const auto& room : members(unit, "rooms")) {
        auto* room_item =
            new QTreeWidgetItem(unit_item, {qs(room_title(room)), qs(room_households(room))});
        const Json& households = members(room, "households");
        if (!households.empty()) {
          // A room carries its first household's id, so double-clicking the room opens the same
          // dossier as its first leaf; a room without households carries none.
          room_item->setData(0, kHouseholdRole, as_number(households.front().value("id", Json())));
        }
        for (const auto& household : households) {
          auto* leaf = new QTreeWidgetItem(
              room_item, {qs(household_leaf(household)), qs(member_text(household, "household_no"))});
          leaf->setData(0, kHouseholdRole, as_number(household.value("id", Json())));
        }
      }
    }
    // Only buildings are expanded; units and rooms start collapsed.
    building_item->setExpanded(true);
  }
}

}  // namespace

Page build_buildings(MainPage& main, const std::string&) {
  auto* page = new QWidget;
  page->setObjectName("buildings");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 14, 16, 12);
  auto* bar = new QHBoxLayout;
  auto* refresh = make_button("刷新", "buildings_refresh", "primary", 10, true);
  bar->addWidget(refresh);
  auto* hint = new QLabel("双击户籍户节点打开一户一档");
  hint->setFont(ui_font(10));
  hint->setStyleSheet(text_color_rule(colors().muted));
  bar->addWidget(hint);
  bar->addStretch(1);
  layout->addLayout(bar);
  auto* tree = new QTreeWidget;
  tree->setObjectName("building_tree");
  tree->setHeaderLabels({"楼栋 / 单元 / 室号", "户籍户"});
  tree->setColumnWidth(0, 280);
  tree->setColumnWidth(1, 360);
  tree->setUniformRowHeights(true);
  layout->addWidget(tree, 1);

  MainPage* owner = &main;
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, page,
                   [owner](QTreeWidgetItem* item, int) {
                     // Building and unit nodes hold no data, and an empty QVariant converts to 0,
                     // so the id > 0 test ignores them.
                     long long id = item->data(0, kHouseholdRole).toLongLong();
                     if (id > 0) open_dossier(*owner, id);
                   });
  auto load = [page, tree] {
    run_task(
        page, [] { return building_tree(); }, [tree](const Json& answer) { fill(tree, answer); },
        [page](const std::string& text) { show_error(page, "错误", qs(text)); });
  };
  QObject::connect(refresh, &QPushButton::clicked, page, load);
  // jump stays empty: this page takes no dashboard filters.
  return Page{page, load};
}

}  // namespace orvel::client
