#pragma once
// The shared list page of the register tabs (residents, households, houses, villager groups and
// the special registers) and of the office's registers (visits, disputes, notices, ...), built
// from the list's list_kind (list_kinds.h): a toolbar with search, paging and the list's
// actions, its filter bar with the bounds a jump set and "重置", and a table of one page of
// records. The page keeps, while the main page lives, its search text, filter choices, jump
// bounds, current page, and the records and total of the page last loaded.

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/api.h"
#include "client/core/list_kinds.h"
#include "client/core/list_query.h"
#include "client/core/list_rows.h"
#include "client/gui/lists/list_model.h"
#include "client/gui/main_window/page_registry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orvel::client {

class MainPage;

class ListPage : public QWidget {
  Q_OBJECT

 public:
  ListPage(MainPage& main, const ListKind& list_kind);

  const ListKind& list_kind() const { return list_kind_; }
  MainPage& main() const { return main_; }

  // Loads a page of records on a worker. page, when given, becomes the current page (at least
  // 1); q, when given, replaces the search text. Only the latest load is shown: an answer that
  // arrives after a newer load has started is dropped. A failure empties the list and shows the
  // translated error.
  void load(std::optional<int> page = std::nullopt, std::optional<std::string> q = std::nullopt);

  // "上一页" (-1) / "下一页" (+1): moves within the known pages and loads.
  void _list_page(int delta);

  // The query parameters the next load sends, from the widgets and the hidden bounds.
  Params _filter_params() const;

  // Applies a dashboard jump's filters to the widgets and the bounds (no load); the filter bar
  // shows the bounds.
  void apply_jump(const Json& filters);

  // "重置": every filter back to its first choice or empty, no bounds, page 1, loaded.
  void reset_filters();

  // A parameter every load sends that no widget shows (the grid whose households are listed);
  // an empty value removes it.
  void set_fixed_param(const std::string& key, const std::string& value);

  // New choices for the group filter (the groups of GET /api/groups/options); the current
  // choice stays when it is still offered, else "全部小组".
  void set_group_choices(const Json& items);

  // The records of the page last loaded (empty after a failure), the rows they are shown and
  // printed as, its total (nothing before the first load), the current page, and the parameters
  // of the load whose rows are shown (set once all its rows are in, or when it failed).
  const std::vector<Json>& records() const { return records_; }
  const std::vector<ListRow>& rows() const { return rows_; }
  std::optional<long long> total() const { return total_; }
  int page() const { return page_; }
  const Params& shown_params() const { return shown_params_; }

  // Whether any row is selected, and the records of the selected rows, separator rows left
  // out, in selection order.
  bool has_selection() const;
  std::vector<Json> selected_records() const;

  QTableView* table() const { return table_; }
  ListModel* model() const { return model_; }

 signals:
  // A load has been shown completely (all rows in) or has failed.
  void load_finished(bool ok);

 private:
  QWidget* build_toolbar();
  QWidget* build_filter_bar();
  // The buttons of the actions standing at place that the user may use, in list order.
  std::vector<QPushButton*> action_buttons(ActionPlace place);
  ListQueryState query_state() const;
  void show_result(const Params& params, long long total, std::string summary,
                   std::vector<Json> records, std::vector<ListRow> rows,
                   std::vector<ModelRow> model_rows);
  void show_bounds();
  void insert_batch(unsigned generation);
  void show_failure(const Params& params, const std::string& text);
  void update_page_label();
  void open_row(const QModelIndex& index);
  void fit_columns();
  bool eventFilter(QObject* watched, QEvent* event) override;

  MainPage& main_;
  const ListKind& list_kind_;
  std::map<std::string, QLineEdit*> entries_;
  std::map<std::string, QComboBox*> choices_;
  std::map<std::string, std::string> bounds_;
  Params fixed_;
  QLineEdit* search_ = nullptr;
  QLabel* page_label_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* bounds_label_ = nullptr;
  QTableView* table_ = nullptr;
  ListModel* model_ = nullptr;

  int page_ = 1;
  std::optional<long long> total_;
  std::vector<Json> records_;
  std::vector<ListRow> rows_;      // what the page shows and prints
  std::vector<ModelRow> pending_;  // rows still being inserted into the model
  Params pending_params_;          // the load they come from
  size_t inserted_ = 0;
  unsigned load_generation_ = 0;  // the latest load; older answers are dropped
  unsigned fill_generation_ = 0;  // the latest fill; older batches stop
  Params shown_params_;
};

// The page of a register list (page registry builder for every list list_kind).
Page build_list_page(MainPage& main, const std::string& kind);

// The list page of kind if it has been built, else nullptr.
ListPage* find_list_page(MainPage& main, const std::string& kind);

// Reloads, at their current page, the list pages of kinds that have been built (a save changed
// what they show).
void reload_lists(MainPage& main, const std::vector<std::string>& kinds);

// Reads the villager groups on a worker and sets the choices of the group filters of the list
// pages already built. Failures are ignored.
void reload_group_choices(MainPage& main);

}  // namespace orvel::client
