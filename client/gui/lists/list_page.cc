/*
 * Builds a register list page from its ListKind and loads it in two stages. load reads the filter
 * state, then on a worker calls the kind's loader and turns the answer into records, rows and cell
 * strings; the result is dropped if a newer load has started since, which load_generation_ tracks.
 * show_result feeds the model kBatchRows rows per timer turn, and fill_generation_ stops an older
 * fill when a new result or a failure arrives. Only after the last batch does it record
 * shown_params_, update the page label and emit load_finished. Selection and double-click map
 * table rows back to records_ through ModelRow::record, and free functions find pages by the
 * object name "list_" + kind.
 */
#include "client/gui/lists/list_page.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/calls/groups.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/lists/group_actions.h"
#include "client/gui/lists/list_actions.h"
#include "client/gui/office/notice_dialogs.h"
#include "client/gui/office/todo_open.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/party/team_actions.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Rows put into the table per turn of the event loop.
constexpr size_t kBatchRows = 60;

// What a worker hands back from one load: the records, their rows, and the cells as the table
// paints them, all prepared off the UI thread.
struct LoadedPage {
  // The server's count over all pages, used for the page label and for paging.
  long long total = 0;
  std::string summary;
  std::vector<Json> records;
  std::vector<ListRow> rows;
  std::vector<ModelRow> model_rows;
};

// Runs on the worker, so the conversion of every cell to QString happens off the UI thread. The
// summary is taken before the items are moved out of the answer, because it reads the answer as a
// whole.
LoadedPage prepare_page(const ListKind& list_kind, RecordPage answer) {
  LoadedPage page;
  page.total = answer.total;
  if (list_kind.summary) page.summary = list_kind.summary(answer);
  page.records = std::move(answer.items);
  page.rows = list_rows(list_kind, page.records);
  page.model_rows.reserve(page.rows.size());
  for (const auto& row : page.rows) {
    ModelRow model_row{row.separator, row.record, {}};
    model_row.cells.reserve(static_cast<qsizetype>(row.cells.size()));
    for (const auto& cell : row.cells) model_row.cells << qs(cell);
    page.model_rows.push_back(std::move(model_row));
  }
  return page;
}

QPushButton* tool_button(const QString& text, const QString& name, const char* role) {
  return make_button(text, name, role, 10, true);
}

}  // namespace

ListPage::ListPage(MainPage& main, const ListKind& list_kind) : main_(main), list_kind_(list_kind) {
  setObjectName(qs("list_" + list_kind_.kind));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);
  // The filter bar is built only for kinds with filters. Without it, bounds_label_ stays null and
  // the entry and choice maps stay empty, which show_bounds and query_state handle.
  layout->addWidget(build_toolbar());
  if (!list_kind_.filters.empty()) layout->addWidget(build_filter_bar());

  QStringList headers;
  for (const auto& column : list_kind_.columns) headers << qs(column.header);
  model_ = new ListModel(headers, this);
  table_ = new QTableView;
  table_->setObjectName("list_table");
  table_->setModel(model_);
  style_table(table_);
  // Multi-row selection, needed by the batch actions, is allowed only for kinds that ask for it.
  table_->setSelectionMode(list_kind_.several_rows ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = table_->horizontalHeader();
  header->setMinimumSectionSize(kMinColumnWidth);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Watching the viewport's resize lets the column widths follow the visible width.
  table_->viewport()->installEventFilter(this);
  connect(table_, &QTableView::doubleClicked, this, &ListPage::open_row);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates and is made global, because show_row_menu maps it
  // back for indexAt and opens the menu at the global point.
  connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
    show_row_menu(*this, table_->viewport()->mapToGlobal(pos));
  });
  // This first fit uses the viewport width before the page is shown; eventFilter fits again on
  // each resize.
  fit_columns();
  layout->addWidget(table_, 1);

  if (!list_kind_.footnote.empty()) {
    auto* hint = new QLabel(qs(list_kind_.footnote));
    hint->setObjectName("list_hint");
    hint->setFont(ui_font(9));
    hint->setWordWrap(true);
    hint->setStyleSheet(text_color_rule(colors().muted));
    layout->addWidget(hint);
  }
}

QWidget* ListPage::build_toolbar() {
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  search_ = new QLineEdit;
  search_->setObjectName("search");
  search_->setPlaceholderText(qs(list_kind_.search_placeholder));
  search_->setFixedWidth(220);
  search_->setMinimumHeight(34);
  connect(search_, &QLineEdit::returnPressed, this, [this] { load(1); });
  // Kinds that cannot be searched hide the search box and label the button 刷新; either way the
  // button reloads page 1.
  auto* query = tool_button(list_kind_.searchable ? "查询" : "刷新", "list_query", "primary");
  connect(query, &QPushButton::clicked, this, [this] { load(1); });
  search_->setVisible(list_kind_.searchable);
  layout->addWidget(search_);
  layout->addWidget(query);

  if (list_kind_.paged) {
    auto* previous = tool_button("上一页", "list_prev", "plain");
    connect(previous, &QPushButton::clicked, this, [this] { _list_page(-1); });
    auto* next = tool_button("下一页", "list_next", "plain");
    connect(next, &QPushButton::clicked, this, [this] { _list_page(1); });
    page_label_ = new QLabel;
    page_label_->setObjectName("page_label");
    page_label_->setFont(ui_font(10));
    page_label_->setStyleSheet(text_color_rule(colors().ink2));
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(page_label_);
  }
  if (list_kind_.summary) {
    summary_ = new QLabel;
    summary_->setObjectName("list_summary");
    summary_->setFont(ui_font(10));
    summary_->setStyleSheet(text_color_rule(colors().ink2));
    layout->addWidget(summary_);
  }

  // The stretch added between the two groups pushes the right-hand buttons to the far end of the
  // toolbar.
  std::vector<QPushButton*> right = action_buttons(ActionPlace::right);
  for (QPushButton* button : action_buttons(ActionPlace::left)) layout->addWidget(button);
  layout->addStretch(1);
  for (QPushButton* button : right) layout->addWidget(button);
  return bar;
}

std::vector<QPushButton*> ListPage::action_buttons(ActionPlace place) {
  std::vector<QPushButton*> buttons;
  for (ListAction action : list_kind_.actions) {
    const ActionButton& look = action_button(action);
    if (look.place != place || !may_use(look, main_.user().may_write, main_.user().is_admin)) {
      continue;
    }
    auto* button = tool_button(qs(action_text(list_kind_, action)), look.name, look.look);
    connect(button, &QPushButton::clicked, this,
            [this, action] { run_list_action(*this, action); });
    buttons.push_back(button);
  }
  return buttons;
}

QWidget* ListPage::build_filter_bar() {
  auto* bar = new QWidget;
  bar->setObjectName("filter_bar");
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (const auto& filter : list_kind_.filters) {
    QString name = qs("filter_" + filter.name);
    // A filter without choices becomes a text entry. One with choices becomes a combo box, whose
    // first item is the state reset_filters returns to.
    if (filter.choices.empty()) {
      auto* entry = new QLineEdit;
      entry->setObjectName(name);
      entry->setPlaceholderText(qs(filter.placeholder));
      entry->setFixedWidth(120);
      entry->setMinimumHeight(32);
      entries_[filter.name] = entry;
      layout->addWidget(entry);
    } else {
      auto* box = new QComboBox;
      box->setObjectName(name);
      for (const auto& choice : filter.choices) box->addItem(qs(choice));
      box->setMinimumHeight(32);
      box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      if (filter.reloads) {
        // activated fires only on a user's choice, so the setCurrentIndex calls in apply_jump,
        // reset_filters and set_group_choices trigger no load here. Boxes of filters without
        // reloads take effect on the next query.
        connect(box, &QComboBox::activated, this, [this] { load(1); });
      }
      choices_[filter.name] = box;
      layout->addWidget(box);
    }
  }
  bounds_label_ = new QLabel;
  bounds_label_->setObjectName("filter_bounds");
  bounds_label_->setFont(ui_font(10));
  bounds_label_->setStyleSheet(text_color_rule(colors().accent));
  bounds_label_->hide();
  layout->addWidget(bounds_label_);
  auto* reset = tool_button("重置", "filter_reset", "plain");
  connect(reset, &QPushButton::clicked, this, &ListPage::reset_filters);
  layout->addWidget(reset);
  for (QPushButton* button : action_buttons(ActionPlace::filter_bar)) layout->addWidget(button);
  layout->addStretch(1);
  return bar;
}

void ListPage::show_bounds() {
  if (!bounds_label_) return;
  std::string text = bounds_text(bounds_);
  // The 已加条件 prefix appears only with some text, and the label is hidden when there is none.
  bounds_label_->setText(qs(text.empty() ? text : "已加条件：" + text));
  bounds_label_->setVisible(!text.empty());
}

void ListPage::reset_filters() {
  for (const auto& [name, entry] : entries_) entry->clear();
  for (const auto& [name, box] : choices_) box->setCurrentIndex(0);
  // bounds_ is otherwise set only by apply_jump, so resetting is the way to drop a jump's bounds.
  bounds_.clear();
  show_bounds();
  load(1);
}

void ListPage::set_fixed_param(const std::string& key, const std::string& value) {
  // Keeps at most one value per key, and an empty value removes the key. Setting ("x", "2") over
  // ("x", "1") leaves only ("x", "2").
  std::erase_if(fixed_, [&](const auto& param) { return param.first == key; });
  if (!value.empty()) fixed_.emplace_back(key, value);
}

ListQueryState ListPage::query_state() const {
  ListQueryState state;
  state.q = ss(search_->text());
  state.page = page_;
  for (const auto& [name, entry] : entries_) state.filters[name] = ss(entry->text());
  for (const auto& [name, box] : choices_) state.filters[name] = ss(box->currentText());
  state.bounds = bounds_;
  state.may_write = main_.user().may_write;
  state.is_admin = main_.user().is_admin;
  state.fixed = fixed_;
  return state;
}

Params ListPage::_filter_params() const {
  return orvel::client::_filter_params(list_kind_, query_state());
}

void ListPage::load(std::optional<int> page, std::optional<std::string> q) {
  // A requested page is clamped to at least 1, so load(0) loads page 1. Without a page, the
  // current page is reloaded.
  if (page) page_ = std::max(1, *page);
  // The search text is set before the params are read, so a given q takes effect in this same
  // load.
  if (q) search_->setText(qs(*q));
  Params params = _filter_params();
  // Each load takes a new generation; the callbacks compare it with the newest one.
  unsigned generation = ++load_generation_;
  const ListKind* list_kind = &list_kind_;  // list kinds live as long as the process
  run_task(
      this, [list_kind, params] { return prepare_page(*list_kind, list_kind->load(params)); },
      [this, generation, params](LoadedPage& loaded) {
        if (generation != load_generation_) return;
        show_result(params, loaded.total, std::move(loaded.summary), std::move(loaded.records),
                    std::move(loaded.rows), std::move(loaded.model_rows));
      },
      [this, generation, params](const std::string& text) {
        if (generation != load_generation_) return;
        show_failure(params, text);
      });
}

void ListPage::show_result(const Params& params, long long total, std::string summary,
                           std::vector<Json> records, std::vector<ListRow> rows,
                           std::vector<ModelRow> model_rows) {
  // Raising fill_generation_ makes any batches still scheduled from the previous fill return
  // without touching the model.
  unsigned generation = ++fill_generation_;
  model_->clear();
  if (summary_) summary_->setText(qs(summary));
  total_ = total;
  // records_ is replaced before the rows arrive, so selected_records and open_row already map into
  // the new records while the fill runs.
  records_ = std::move(records);
  rows_ = std::move(rows);
  pending_ = std::move(model_rows);
  pending_params_ = params;
  inserted_ = 0;
  // The first batch goes in at once; the rest follow on timer turns.
  insert_batch(generation);
}

void ListPage::insert_batch(unsigned generation) {
  if (generation != fill_generation_) return;
  model_->append(pending_, inserted_, kBatchRows);
  // inserted_ may pass the pending size. With 130 rows it goes 60, 120, 180: the third turn
  // appends 10 rows, and 180 ≥ 130 ends the fill.
  inserted_ += kBatchRows;
  if (inserted_ < pending_.size()) {
    // The page is the timer's context, so no batch runs after the page is destroyed. Each wait
    // lets the event loop handle input between batches.
    QTimer::singleShot(1, this, [this, generation] { insert_batch(generation); });
    return;
  }
  pending_.clear();
  // shown_params_ changes only once every row is in the model.
  shown_params_ = std::move(pending_params_);
  update_page_label();
  emit load_finished(true);
}

void ListPage::show_failure(const Params& params, const std::string& text) {
  // Cancels any fill still in progress, just as a new result would.
  ++fill_generation_;
  shown_params_ = params;
  model_->clear();
  records_.clear();
  rows_.clear();
  pending_.clear();
  total_ = 0;
  if (page_label_) page_label_->setText("共 0 条");
  if (summary_) summary_->clear();
  const std::string title = list_title(list_kind_);
  // Each kind chooses how a failed load is reported: an informational notice that says an empty
  // list may be ignored, or a plain error with the server's text.
  switch (list_kind_.failure) {
    case LoadFailure::notice:
      show_info(this, qs(title),
                qs("「" + title + "」暂时无法加载。\n" + text +
                   "\n\n若列表本应为空，可忽略；若持续失败请更新服务器端。"));
      break;
    case LoadFailure::error:
      show_error(this, "错误", qs(text));
      break;
  }
  emit load_finished(false);
}

void ListPage::update_page_label() {
  // Nothing is written until a total is held; after a failure the label already reads 共 0 条.
  if (!page_label_ || !total_) return;
  page_label_->setText(
      QString("共 %1 条 · 第 %2/%3 页")
          .arg(*total_)
          .arg(page_)
          .arg(page_count(*total_, list_kind_.page_size)));
}

void ListPage::_list_page(int delta) {
  // next_page works out the target page from the current page, the step, the total and the kind's
  // page size, and load then clamps it to at least 1.
  load(next_page(page_, delta, total_, list_kind_.page_size));
}

void ListPage::apply_jump(const Json& filters) {
  ListQueryState state = query_state();
  // The jump is applied to a snapshot of the state, and only the choice boxes and bounds are
  // copied back. Text entries are left as they are, and a value a box does not contain leaves that
  // box unchanged.
  orvel::client::apply_jump(list_kind_, filters, state);
  for (const auto& [name, box] : choices_) {
    int index = box->findText(qs(state.filters[name]));
    if (index >= 0) box->setCurrentIndex(index);
  }
  // No load is started here; _stat_goto loads page 1 right after.
  bounds_ = state.bounds;
  show_bounds();
}

void ListPage::set_group_choices(const Json& items) {
  // Lists without a group filter ignore new group options.
  auto it = choices_.find("group");
  if (it == choices_.end()) return;
  QComboBox* box = it->second;
  QString current = box->currentText();
  box->clear();
  for (const auto& choice : group_choices(items)) box->addItem(qs(choice));
  // The previous choice is kept by its text. If it no longer exists, findText gives -1 and the box
  // falls back to its first item.
  box->setCurrentIndex(std::max(0, box->findText(current)));
}

bool ListPage::has_selection() const {
  return table_->selectionModel()->hasSelection();
}

std::vector<Json> ListPage::selected_records() const {
  std::vector<Json> selected;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    const ModelRow& row = model_->row(index.row());
    // Separator rows and record indexes outside records_ are skipped, so the result holds only
    // real records.
    if (row.separator || row.record < 0 || row.record >= static_cast<int>(records_.size())) {
      continue;
    }
    selected.push_back(records_[static_cast<size_t>(row.record)]);
  }
  return selected;
}

void ListPage::open_row(const QModelIndex& index) {
  const ModelRow& row = model_->row(index.row());
  if (row.separator || row.record < 0 || row.record >= static_cast<int>(records_.size())) return;
  const Json& record = records_[static_cast<size_t>(row.record)];
  // What a double-click opens is set by the kind; separator rows were already filtered out above.
  switch (list_kind_.row_open) {
    case RowOpen::nothing:
      return;
    case RowOpen::group_households:
      open_group_households(*this, record);
      return;
    case RowOpen::dossier:
      open_dossier(main_, as_number(record.value("id", Json())));
      return;
    case RowOpen::person_card:
      open_resident_card(main_, as_number(record.value("id", Json())));
      return;
    case RowOpen::notice:
      show_notice(this, record);
      return;
    case RowOpen::todo:
      open_todo(main_, record);
      return;
    case RowOpen::member_edit:
      // The member edit goes through the team action, which works from the selection rather than
      // from index.
      run_team_action(*this, ListAction::member_edit);
      return;
  }
}

void ListPage::fit_columns() {
  // Widths come from the kind's column specs and the current viewport width.
  auto widths = column_widths(list_kind_.columns, table_->viewport()->width());
  for (size_t i = 0; i < widths.size(); ++i) {
    table_->setColumnWidth(static_cast<int>(i), widths[i]);
  }
}

bool ListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) fit_columns();
  // The event is always passed on, never consumed.
  return QWidget::eventFilter(watched, event);
}

Page build_list_page(MainPage& main, const std::string& kind) {
  // Only list kinds are registered with this builder.
  const ListKind& list_kind = *find_list_kind(kind);
  auto* page = new ListPage(main, list_kind);
  if (find_filter(list_kind, "group")) {
    MainPage* owner = &main;
    // Group options are fetched 200 ms after the page is built, for every list with a group
    // filter. The page is the timer's context, so the fetch is skipped if the page is gone.
    QTimer::singleShot(200, page, [owner] { reload_group_choices(*owner); });
  }
  // The page's loader calls load() with no page, so showing the page again reloads the page it was
  // on.
  return Page{page, [page] { page->load(); }};
}

ListPage* find_list_page(MainPage& main, const std::string& kind) {
  // Relies on the "list_" + kind object name set in the constructor.
  return main.findChild<ListPage*>(qs("list_" + kind));
}

void reload_lists(MainPage& main, const std::vector<std::string>& kinds) {
  for (const auto& kind : kinds) {
    // Each open page reloads its current page; kinds without a page are skipped.
    if (ListPage* page = find_list_page(main, kind)) page->load();
  }
}

void reload_group_choices(MainPage& main) {
  MainPage* owner = &main;
  run_task(
      owner, [] { return group_options(); },
      [owner](const Json& items) {
        // One options fetch serves every list kind that has a group filter.
        for (const auto& list_kind : list_kinds()) {
          if (!find_filter(list_kind, "group")) continue;
          if (ListPage* page = find_list_page(*owner, list_kind.kind))
            page->set_group_choices(items);
        }
      },
      [](const std::string&) {});
}

}  // namespace orvel::client
