/*
 * Builds the grid page: a table of grids, split beside a list page of the chosen grid's
 * households. load() clears the household list's grid and fetches the grids on a worker. Selecting
 * a row points the household list at that grid's id and reloads it. Admins also get 分配网格员 and
 * 新建网格; their dialogs save on a worker and call load() again on success.
 */
#include "client/gui/office/grids_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/text.h"
#include "client/core/calls/office_registers.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"
#include "client/core/list_kinds.h"
#include "client/core/office_lists.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

class GridsPage : public QWidget {
 public:
  explicit GridsPage(MainPage& main) : main_(main) {
    setObjectName("grids");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    auto* bar = new QHBoxLayout;
    auto* refresh = make_button("刷新", "grids_refresh", "primary", 10, true);
    connect(refresh, &QPushButton::clicked, this, [this] { load(); });
    bar->addWidget(refresh);
    mine_ = new QCheckBox("只看我的网格");
    mine_->setObjectName("grids_mine");
    // Non-admins start on their own grids and admins on all grids; toggling the box reloads at
    // once.
    mine_->setChecked(!main_.user().is_admin);
    connect(mine_, &QCheckBox::toggled, this, [this] { load(); });
    bar->addWidget(mine_);
    bar->addStretch(1);
    // The two editing buttons exist only for admins; is_admin is read once, when the page is
    // built.
    if (main_.user().is_admin) {
      auto* staff = make_button("分配网格员", "grid_staff", "soft", 10, true);
      connect(staff, &QPushButton::clicked, this, [this] { staff_dialog(); });
      auto* add = make_button("新建网格", "grid_add", "primary", 10, true);
      connect(add, &QPushButton::clicked, this, [this] { grid_dialog(); });
      bar->addWidget(staff);
      bar->addWidget(add);
    }
    layout->addLayout(bar);

    auto* split = new QSplitter;
    table_ = new QTableWidget(0, 7);
    table_->setObjectName("grid_table");
    table_->setHorizontalHeaderLabels(
        {"网格", "楼栋", "户籍户", "巡查覆盖%", "本月巡查", "未办结", "网格员"});
    style_table(table_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Row selection drives the household half of the page; a cleared selection leaves that half as
    // it is.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { show_households(); });
    split->addWidget(table_);
    // The household half is an ordinary list page of the grid_households kind, filtered through
    // its fixed grid_id parameter.
    households_ = new ListPage(main_, *find_list_kind("grid_households"));
    split->addWidget(households_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
  }

  void load() {
    // Clears the household list's grid filter and reloads it at page 1 before the grids reload, so
    // it stops following a row that the refill is about to replace.
    households_->set_fixed_param("grid_id", "");
    households_->load(1);
    // The checkbox is read here on the UI thread; the worker gets only the bool.
    bool mine = mine_->isChecked();
    run_task(
        this, [mine] { return list_grids(mine); }, [this](const Json& answer) { fill(answer); },
        [this](const std::string& text) { show_error(this, "错误", qs(text)); });
  }

 private:
  void fill(const Json& answer) {
    // grids_ is rebuilt in table order, so a row number indexes it directly; an answer without an
    // items array gives an empty table.
    grids_.clear();
    const Json items = answer.value("items", Json::array());
    for (const auto& grid : items.is_array() ? items : Json::array()) grids_.push_back(grid);
    // Any row selected after the refill is a fresh choice; the cleared state is ignored by
    // show_households because selected_grid then returns null.
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(grids_.size()));
    for (size_t row = 0; row < grids_.size(); ++row) {
      std::vector<std::string> cells = grid_cells(grids_[row]);
      for (size_t column = 0; column < cells.size(); ++column) {
        table_->setItem(static_cast<int>(row), static_cast<int>(column),
                        new QTableWidgetItem(qs(cells[column])));
      }
    }
  }

  // The grid of the selected row, or null.
  Json selected_grid() const {
    int row = table_->currentRow();
    // currentRow can still point at a row after the selection is cleared, hence the hasSelection
    // test; the bounds test keeps the index inside grids_.
    if (!table_->selectionModel()->hasSelection() || row < 0 ||
        row >= static_cast<int>(grids_.size())) {
      return Json();
    }
    return grids_[static_cast<size_t>(row)];
  }

  void show_households() {
    Json grid = selected_grid();
    if (grid.is_null()) return;
    // Example: a selected grid with id 7 sets grid_id to "7" and shows page 1 of its households.
    households_->set_fixed_param("grid_id", member_text(grid, "id"));
    households_->load(1);
  }

  void grid_dialog() {
    DialogShell* dialog = _dialog_shell(this, "新建网格", "480x420");
    dialog->setObjectName("grid_form");
    RecordForm form = dialog->add_form({{"name", "网格名称*"},
                                        {"code", "编号"},
                                        {"buildings", "覆盖楼栋(逗号分隔，如 1,2,3)"},
                                        {"remark", "备注"}});
    QPushButton* save = dialog->add_primary_button("保存", "grid_save");
    connect(save, &QPushButton::clicked, dialog, [this, dialog, form, save] {
      Json entered = form.read();
      // The name is trimmed, so a name of only spaces counts as missing and keeps the dialog open.
      std::string name = trim(member_text(entered, "name"));
      if (name.empty()) {
        show_warning(dialog, "提示", "请填写网格名称");
        form.focus("name");
        return;
      }
      // The other fields are sent trimmed but otherwise as typed; buildings stays one
      // comma-separated string, such as "1,2,3".
      Json body = {{"name", name},
                   {"code", trim(member_text(entered, "code"))},
                   {"buildings", trim(member_text(entered, "buildings"))},
                   {"remark", trim(member_text(entered, "remark"))}};
      save_then_reload(dialog, save, [body] { add_grid(body); });
    });
    form.focus("name");
    dialog->show();
  }

  void staff_dialog() {
    Json grid = selected_grid();
    // A grid must be selected before the dialog opens, and its id is fixed for that dialog.
    if (grid.is_null()) {
      show_warning(this, "提示", "请先选择网格");
      return;
    }
    long long grid_id = as_number(grid.value("id", Json()));
    DialogShell* dialog = _dialog_shell(this, "分配网格员", "480x360");
    dialog->setObjectName("grid_staff_form");
    RecordForm form =
        dialog->add_form({{"user_id", "用户ID*"}, {"is_leader", "是否负责人(1/0)"}});
    form.write({{"is_leader", "0"}});
    dialog->add_text("用户ID可在「账号权限」中查看", "grid_staff_hint");
    QPushButton* save = dialog->add_primary_button("保存", "grid_staff_save");
    connect(save, &QPushButton::clicked, dialog, [this, dialog, form, save, grid_id] {
      Json entered = form.read();
      FormValue user = whole_number(member_text(entered, "user_id"));
      // A value that whole_number rejects and one it gives back as null are both refused, so a
      // user id is always present before saving.
      if (!user.ok || user.value.is_null()) {
        show_warning(dialog, "提示", "用户ID请填写整数");
        form.focus("user_id");
        return;
      }
      // Only a trimmed "1" makes a leader; anything else, "是" included, sends false.
      bool leader = trim(member_text(entered, "is_leader")) == "1";
      long long user_id = as_number(user.value);
      save_then_reload(dialog, save, [grid_id, user_id, leader] {
        assign_grid_staff(grid_id, user_id, leader);
      });
    });
    form.focus("user_id");
    dialog->show();
  }

  void save_then_reload(DialogShell* dialog, QPushButton* save, std::function<void()> call) {
    // Success reloads the grid table and, through load(), resets the household list too.
    save_and_close(dialog, save, std::move(call), [this] { load(); });
  }

  MainPage& main_;
  QCheckBox* mine_ = nullptr;
  QTableWidget* table_ = nullptr;
  ListPage* households_ = nullptr;
  std::vector<Json> grids_;
};

}  // namespace

Page build_grids(MainPage& main, const std::string&) {
  auto* page = new GridsPage(main);
  return Page{page, [page] { page->load(); }};
}

}  // namespace orvel::client
