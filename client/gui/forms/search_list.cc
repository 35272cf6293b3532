/*
 * Builds the search-and-choose block that pickers put into a dialog; the setup's load and line
 * callbacks drive it. add_search_list swaps the body's closing stretch for the intro, the search
 * row and the list. It wires Enter and the query button to search and runs the first search at
 * once. Each search replaces the records and the list rows together, so selected can map a row to
 * its record by position.
 */
#include "client/gui/forms/search_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/text.h"
#include "client/core/colors.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

void search(const std::shared_ptr<SearchList>& picker) {
  // Always asks for the first page of at most 50 records, with online set. The text is trimmed, so
  // an entry of only spaces searches with an empty q.
  Params query = {{"q", trim(ss(picker->search->text()))},
                  {"page", "1"},
                  {"page_size", "50"},
                  {"online", "true"}};
  // One search at a time, so that the list always shows the last one asked for.
  picker->query->setEnabled(false);
  run_task(
      picker->dialog, [load = picker->setup.load, query] { return load(query); },
      [picker](std::vector<Json>& found) {
        picker->query->setEnabled(true);
        // The list is cleared and records replaced in one handler, which keeps row i and
        // records[i] the same record.
        picker->list->clear();
        picker->records = std::move(found);
        for (const auto& record : picker->records) {
          new QTreeWidgetItem(picker->list, QStringList{qs(picker->setup.line(record))});
        }
      },
      [picker](const std::string& text) {
        picker->query->setEnabled(true);
        show_error(picker->dialog, "错误", qs(text));
      });
}

QWidget* search_row(SearchList& picker) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  picker.search = new QLineEdit;
  picker.search->setObjectName(picker.setup.name + "_search");
  picker.search->setPlaceholderText(picker.setup.placeholder);
  picker.search->setFixedHeight(34);
  picker.query = new QPushButton(picker.setup.query_text);
  picker.query->setObjectName(picker.setup.name + "_query");
  picker.query->setFont(ui_font(10, true));
  set_button_role(picker.query, "soft");
  // Stretch factor 1 gives the entry the row's spare width; the button keeps its own size.
  layout->addWidget(picker.search, 1);
  layout->addWidget(picker.query);
  return row;
}

}  // namespace

const Json* SearchList::selected() const {
  QTreeWidgetItem* item = list->currentItem();
  int row = item ? list->indexOfTopLevelItem(item) : -1;
  // A current item that is not selected counts as no selection. So does a row beyond the records
  // held.
  if (row < 0 || row >= static_cast<int>(records.size()) || !item->isSelected()) return nullptr;
  return &records[static_cast<size_t>(row)];
}

std::shared_ptr<SearchList> add_search_list(DialogShell* dialog, SearchListSetup setup) {
  auto picker = std::make_shared<SearchList>();
  picker->dialog = dialog;
  picker->setup = std::move(setup);
  QVBoxLayout* body = dialog->body();
  // The list takes the room of the body's closing stretch; fields added later still stack
  // above the (now empty) last item, below the list.
  delete body->takeAt(body->count() - 1);

  auto* intro = new QLabel(picker->setup.intro);
  intro->setWordWrap(true);
  intro->setStyleSheet(text_color_rule(colors().muted));
  body->addWidget(intro);
  body->addWidget(search_row(*picker));
  picker->list = new QTreeWidget;
  picker->list->setObjectName(picker->setup.name + "_list");
  picker->list->setHeaderLabels({picker->setup.header});
  picker->list->setRootIsDecorated(false);
  picker->list->setMinimumHeight(180);
  style_table(picker->list);
  body->addWidget(picker->list, 1);
  body->addSpacing(0);

  QObject::connect(picker->search, &QLineEdit::returnPressed, dialog, [picker] { search(picker); });
  QObject::connect(picker->query, &QPushButton::clicked, dialog, [picker] { search(picker); });
  search(picker);
  return picker;
}

}  // namespace orvel::client
