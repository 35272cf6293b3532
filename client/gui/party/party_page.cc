/*
 * Builds the party page from a summary line, four view buttons, a fixed-height branch list and,
 * under it, a stack that shows either the roster of the selected branch or the awards list. A
 * finished branch load reselects the branch last chosen (chosen_id_), the selection change sets
 * branch_, and load_roster then reloads the roster with that branch and the stage of view_ as
 * fixed parameters. View buttons go through show_view, which reloads the summary and the shown
 * list. Dialogs opened from run_action and join get a reload that goes back through load, guarded
 * so a destroyed page is skipped.
 */
#include "client/gui/party/party_page.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/calls/party.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"
#include "client/core/party/party_forms.h"
#include "client/core/worker.h"
#include "client/gui/forms/register_picker.h"
#include "client/gui/lists/list_actions.h"
#include "client/gui/lists/list_model.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/party/party_dialogs.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Index of the awards view; views 0 to 2 index PARTY_STATUSES, so comparisons with this value keep
// lookups into that table in range.
constexpr int kAwardView = 3;

// Branches are compared by this id, and it fills the roster's branch_id parameter.
long long id_of(const Json& record) {
  return as_number(record.value("id", Json()));
}

// Bold, size 11, ink colour; used for the branch heading and the roster title.
QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(ui_font(11, true));
  label->setStyleSheet(text_color_rule(colors().ink));
  return label;
}

}  // namespace

// The order of building matters: show_view(0) at the end uses view_buttons_ and summary_ from
// build_top and right_ from build_right.
PartyPage::PartyPage(MainPage& main) : main_(main) {
  setObjectName("party_page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  layout->addWidget(build_top());
  // The branches stand above the roster rather than beside it: each list has the full toolbar
  // of a paged list (search, paging, its buttons), which needs the page's width.
  layout->addWidget(build_branches());
  // Stretch 1 gives the roster or awards all height left over by the fixed-height branch list.
  layout->addWidget(build_right(), 1);
  // Only sets the buttons and the stack here: the page is not yet visible and has no summary, so
  // show_view returns before loading anything.
  show_view(0);
}

QWidget* PartyPage::build_top() {
  auto* top = new QWidget;
  auto* layout = new QVBoxLayout(top);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* line = new QHBoxLayout;
  summary_ = new QLabel;
  summary_->setObjectName("party_summary");
  summary_->setTextFormat(Qt::PlainText);
  summary_->setStyleSheet(text_color_rule(colors().ink2));
  line->addWidget(summary_, 1);
  // Users without write access get no join button; join_ then stays nullptr, which show_view
  // checks.
  if (main_.user().may_write) {
    join_ = make_button("加入名单", "party_join", "primary");
    connect(join_, &QPushButton::clicked, this, [this] { join(); });
    line->addWidget(join_);
  }
  layout->addLayout(line);
  auto* views = new QHBoxLayout;
  const char* names[] = {"party_view_full", "party_view_probation", "party_view_activist",
                         "party_view_awards"};
  // The loop index is the view number: the first three buttons take their text from PARTY_STATUSES
  // and the fourth opens the awards.
  for (int i = 0; i < 4; ++i) {
    QString text = i < kAwardView ? qs(PARTY_STATUSES[i]) : QString("优秀评选");
    QPushButton* button = make_button(text, names[i], "plain");
    connect(button, &QPushButton::clicked, this, [this, i] { show_view(i); });
    view_buttons_.push_back(button);
    views->addWidget(button);
  }
  views->addStretch(1);
  layout->addLayout(views);
  return top;
}

QWidget* PartyPage::build_branches() {
  auto* left = new QWidget;
  left->setFixedHeight(230);
  auto* layout = new QVBoxLayout(left);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("党支部"));
  branches_ = new ListPage(main_, *find_list_kind("party_branches"));
  layout->addWidget(branches_, 1);
  // Whether the load succeeded or not, the kept branch is reselected; the resulting selection
  // change reloads the roster.
  connect(branches_, &ListPage::load_finished, this, [this](bool) { branches_loaded(); });
  connect(branches_->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { branch_chosen(); });
  return left;
}

QWidget* PartyPage::build_right() {
  right_ = new QStackedWidget;
  auto* roster_panel = new QWidget;
  auto* layout = new QVBoxLayout(roster_panel);
  layout->setContentsMargins(0, 0, 0, 0);
  roster_title_ = heading("请先在左侧选择党支部");
  roster_title_->setObjectName("roster_title");
  roster_title_->setTextFormat(Qt::PlainText);
  layout->addWidget(roster_title_);
  roster_ = new ListPage(main_, *find_list_kind("party_roster"));
  layout->addWidget(roster_, 1);
  // The title's count comes from the roster's total, so it is refreshed each time a roster load
  // finishes.
  connect(roster_, &ListPage::load_finished, this, [this](bool) { show_roster_title(); });
  awards_ = new ListPage(main_, *find_list_kind("party_awards"));
  // Stack index 0 is the roster panel and 1 the awards, as show_view's setCurrentIndex expects.
  right_->addWidget(roster_panel);
  right_->addWidget(awards_);
  return right_;
}

// The roster is not loaded here directly: it follows from the branch load through branches_loaded
// and branch_chosen.
void PartyPage::load() {
  load_summary();
  branches_->load();
  if (view_ == kAwardView) awards_->load();
}

// summary_loaded reports either outcome; on failure the previous summary text stays.
void PartyPage::load_summary() {
  run_task(
      this, [] { return party_summary(); },
      [this](const Json& summary) {
        summary_->setText(qs(party_summary_line(summary)));
        emit summary_loaded(true);
      },
      [this](const std::string&) { emit summary_loaded(false); });
}

void PartyPage::show_view(int view) {
  view_ = view;
  for (int i = 0; i < static_cast<int>(view_buttons_.size()); ++i) {
    set_button_role(view_buttons_[i], i == view ? "dark" : "plain");
  }
  if (join_) {
    join_->setText(view < kAwardView ? qs("加入" + PARTY_STATUSES[view]) : QString("加入名单"));
  }
  right_->setCurrentIndex(view < kAwardView ? 0 : 1);
  // Loads are skipped only while the page is hidden and no summary has arrived yet; once a summary
  // exists, a view change reloads even while hidden.
  if (!isVisible() && summary_->text().isEmpty()) return;  // the first load comes with load()
  load_summary();
  if (view < kAwardView) {
    load_roster();
  } else {
    awards_->load(1);
  }
}

std::vector<Json> PartyPage::branches() const {
  return branches_->records();
}

// Row choice: the branch whose id is chosen_id_, else the first row, else none. With ids 4, 7, 9
// and chosen_id_ 7 the row is 1; with chosen_id_ 0 or 12 it is 0.
void PartyPage::branches_loaded() {
  const std::vector<Json>& records = branches_->records();
  long long kept = chosen_id_;
  int row = records.empty() ? -1 : 0;
  for (int i = 0; i < static_cast<int>(records.size()); ++i) {
    // With duplicate ids the last matching row wins.
    if (kept > 0 && id_of(records[i]) == kept) row = i;
  }
  QTableView* table = branches_->table();
  // No branches: branch_chosen is called directly, since clearing an already empty selection emits
  // no selectionChanged, and it resets branch_ and hides the roster.
  if (row < 0) {
    table->clearSelection();
    branch_chosen();
    return;
  }
  // The model's rows are the records in order: the branch list has no separator rows.
  if (table->selectionModel()->isRowSelected(row, QModelIndex())) {
    branch_chosen();
  } else {
    table->selectRow(row);
  }
}

// An empty selection resets branch_ but keeps chosen_id_, so a later branch reload that lists that
// branch again reselects it.
void PartyPage::branch_chosen() {
  std::vector<Json> selected = branches_->selected_records();
  if (selected.empty()) {
    branch_.reset();
  } else {
    branch_ = selected.front();
    chosen_id_ = id_of(*branch_);
  }
  load_roster();
}

void PartyPage::load_roster() {
  // On the awards view the roster is hidden behind the stack and is not reloaded.
  if (view_ >= kAwardView) return;
  if (!branch_) {
    // Without a branch there is no roster to show: not every member of every branch.
    roster_->hide();
    show_roster_title();
    return;
  }
  roster_->show();
  // Both the stage text and the branch id (as decimal text) are fixed parameters, so searches and
  // paging in the roster stay within them.
  roster_->set_fixed_param("status", PARTY_STATUSES[view_]);
  roster_->set_fixed_param("branch_id", std::to_string(id_of(*branch_)));
  roster_->load(1);
}

// A branch without a name is shown as 支部#id; with no branch the name is empty and the count 0. The
// stage index is clamped to 2 so the awards view still finds an entry.
void PartyPage::show_roster_title() {
  std::string name = branch_ ? member_text(*branch_, "name") : std::string();
  if (branch_ && name.empty()) name = "支部#" + std::to_string(id_of(*branch_));
  long long count = branch_ ? roster_->total().value_or(0) : 0;
  roster_title_->setText(
      qs(roster_title(name, PARTY_STATUSES[std::min(view_, kAwardView - 1)], count)));
}

void PartyPage::join() {
  // Leaving the awards view first makes view_ 0, so the picker adds to the first stage.
  if (view_ == kAwardView) show_view(0);
  if (!branch_) {
    show_warning(this, "提示", "请先在左侧选择党支部，再添加人员");
    return;
  }
  long long id = id_of(*branch_);
  // The branch must still be among the loaded branches, compared by id, before anyone is added to
  // it.
  bool listed = false;
  for (const auto& record : branches_->records()) listed = listed || id_of(record) == id;
  if (!listed) {
    show_warning(this, "提示", "请先在左侧选择有效的党支部");
    return;
  }
  const RegisterTab* tab = find_register_tab("party_members");
  if (!tab) return;
  const std::string& status = PARTY_STATUSES[view_];
  // The picker's done may run after this page is gone; the guard then skips the reload.
  QPointer<PartyPage> guard(this);
  // The stage and branch fields are hidden in the picker and forced to the shown stage, the
  // branch's name and its id.
  _pick_register(main_, this, *tab,
                 {.title = "加入" + status + " → 党建",
                  .hidden_fields = {"party_branch", "party_status"},
                  .forced = Json{{"party_status", status},
                                 {"party_branch", member_text(*branch_, "name")},
                                 {"party_branch_id", id}},
                  .done = [guard] {
                    if (guard) guard->load();
                  }});
}

// Every change saved through these dialogs reloads the whole page through load: summary, branches
// and, through them, the roster.
void PartyPage::run_action(ListPage& list, ListAction action) {
  QPointer<PartyPage> guard(this);
  PartySaved reload = [guard] {
    if (guard) guard->load();
  };
  // one_selected is given the prompt to show when no record is selected.
  auto selected = [&](const char* none) { return one_selected(list, none); };
  switch (action) {
    case ListAction::branch_add:
      open_branch_form(&list, Json(), reload);
      return;
    case ListAction::award_add:
      open_award_form(&list, Json(), reload);
      return;
    case ListAction::branch_edit:
      if (auto branch = selected("请先选择支部")) open_branch_form(&list, *branch, reload);
      return;
    case ListAction::branch_delete:
      if (auto branch = selected("请先选择支部")) delete_branch(&list, *branch, reload);
      return;
    case ListAction::party_convert:
      if (auto member = selected("请先选择党员")) open_convert_dialog(&list, *member, reload);
      return;
    case ListAction::party_award_member:
      if (auto member = selected("请先在名册中选择人员")) open_award_form(&list, *member, reload);
      return;
    case ListAction::party_delete:
      if (auto member = selected("请先选择人员")) delete_party_record(&list, *member, reload);
      return;
    case ListAction::party_edit:
      if (auto member = selected("请先选择人员")) {
        // The edit gets every loaded branch and the selected branch's id, or 0 when none is
        // selected.
        open_party_edit_dialog(&list, *member, branches(), branch_ ? id_of(*branch_) : 0, reload);
      }
      return;
    case ListAction::award_delete:
      if (auto award = selected("请先选择记录")) delete_award(&list, *award, reload);
      return;
    default:
      return;
  }
}

// branch_id is taken only when positive, and status only when it equals one of PARTY_STATUSES;
// otherwise the kept branch or view stays. For example, branch_id 5 with the second stage's text
// gives chosen_id_ 5 and view 1.
void PartyPage::apply_jump(const Json& filters) {
  if (!filters.is_object()) return;
  if (long long id = as_number(filters.value("branch_id", Json())); id > 0) chosen_id_ = id;
  std::string status = member_text(filters, "status");
  auto stage = std::find(PARTY_STATUSES.begin(), PARTY_STATUSES.end(), status);
  if (stage != PARTY_STATUSES.end()) view_ = static_cast<int>(stage - PARTY_STATUSES.begin());
  show_view(view_);
  // The branches reload and select the chosen one, which loads its roster.
  branches_->load();
}

// The kind argument is not used; the page is built the same for any kind.
Page build_party_page(MainPage& main, const std::string&) {
  auto* page = new PartyPage(main);
  return {page, [page] { page->load(); }, [page](const Json& filters) { page->apply_jump(filters); }};
}

// Found by the object name set in the constructor.
PartyPage* find_party_page(MainPage& main) {
  return main.findChild<PartyPage*>("party_page");
}

}  // namespace orvel::client
