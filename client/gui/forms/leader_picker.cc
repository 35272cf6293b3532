#include "client/gui/forms/leader_picker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "base/text.h"
#include "client/core/calls/households.h"
#include "client/core/colors.h"
#include "client/core/group_data.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The picker's widgets and the households its list shows, row for row.
struct Picker {
  DialogShell* dialog = nullptr;
  QLineEdit* search = nullptr;
  QPushButton* query = nullptr;
  QTreeWidget* list = nullptr;
  std::vector<Json> households;
};

void search(const std::shared_ptr<Picker>& picker) {
  Params query = {{"q", trim(ss(picker->search->text()))},
                  {"page", "1"},
                  {"page_size", "50"},
                  {"online", "true"}};
  // One search at a time, so that the list always shows the last one asked for.
  picker->query->setEnabled(false);
  run_task(
      picker->dialog, [query] { return list_households(query).items; },
      [picker](std::vector<Json>& found) {
        picker->query->setEnabled(true);
        picker->list->clear();
        picker->households = std::move(found);
        for (const auto& household : picker->households) {
          new QTreeWidgetItem(picker->list, QStringList{qs(leader_choice_line(household))});
        }
      },
      [picker](const std::string& text) {
        picker->query->setEnabled(true);
        show_error(picker->dialog, "错误", qs(text));
      });
}

QWidget* search_row(Picker& picker) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  picker.search = new QLineEdit;
  picker.search->setObjectName("leader_search");
  picker.search->setPlaceholderText("户号 / 户主 / 地址");
  picker.search->setFixedHeight(34);
  picker.query = new QPushButton("查询");
  picker.query->setObjectName("leader_query");
  picker.query->setFont(ui_font(10, true));
  set_button_role(picker.query, "soft");
  layout->addWidget(picker.search, 1);
  layout->addWidget(picker.query);
  return row;
}

}  // namespace

void pick_leader(QWidget* parent, std::function<void(const Json& household)> chosen) {
  auto picker = std::make_shared<Picker>();
  picker->dialog = _dialog_shell(parent, "选择户籍户 → 填入组长", "560x520");
  picker->dialog->setObjectName("leader_picker");
  QVBoxLayout* body = picker->dialog->body();
  // The fields stack above the body's closing stretch; the list takes its room instead.
  delete body->takeAt(body->count() - 1);

  auto* intro = new QLabel("搜索后选择一户，将把户主姓名写入「组长」");
  intro->setWordWrap(true);
  intro->setStyleSheet(text_color_rule(colors().muted));
  body->addWidget(intro);
  body->addWidget(search_row(*picker));
  picker->list = new QTreeWidget;
  picker->list->setObjectName("leader_list");
  picker->list->setHeaderLabels({"户籍户"});
  picker->list->setRootIsDecorated(false);
  style_table(picker->list);
  body->addWidget(picker->list, 1);

  QPushButton* use = picker->dialog->add_primary_button("用此户户主作为组长", "leader_use");
  // Enter in the search searches; it must not choose whatever happens to be selected.
  use->setDefault(false);
  QObject::connect(picker->search, &QLineEdit::returnPressed, picker->dialog,
                   [picker] { search(picker); });
  QObject::connect(picker->query, &QPushButton::clicked, picker->dialog,
                   [picker] { search(picker); });
  QObject::connect(use, &QPushButton::clicked, picker->dialog, [picker, chosen] {
    QTreeWidgetItem* item = picker->list->currentItem();
    int row = item ? picker->list->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= static_cast<int>(picker->households.size()) || !item->isSelected()) {
      show_warning(picker->dialog, "提示", "请先选择一户");
      return;
    }
    chosen(picker->households[static_cast<size_t>(row)]);
    picker->dialog->accept();
  });
  search(picker);
  picker->dialog->show();
}

}  // namespace orvel::client
