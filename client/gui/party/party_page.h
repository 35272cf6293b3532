#pragma once
// The party page ("党建"): the summary line, the view switch between the three rosters and the
// awards, the branches, and under them the roster of the selected branch in the chosen stage,
// or the awards. Each list pages as the register lists do.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/list_kinds.h"
#include "client/gui/main_window/page_registry.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace orvel::client {

class ListPage;
class MainPage;

class PartyPage : public QWidget {
  Q_OBJECT

 public:
  explicit PartyPage(MainPage& main);

  MainPage& main() const { return main_; }

  // Reloads the summary, the branches (and so the roster) and, on the award view, the awards.
  void load();

  // The view shown: 0-2 the rosters of PARTY_STATUSES, 3 the awards.
  int view() const { return view_; }
  void show_view(int view);

  // The branch selected at the left, and every branch of the page loaded there.
  const std::optional<Json>& branch() const { return branch_; }
  std::vector<Json> branches() const;

  // A jump from a count: the roster of the branch branch_id and the stage status, where the
  // filters name them (else the branch and view kept), then a reload.
  void apply_jump(const Json& filters);

  // "加入…": the resident picker for the shown roster, with branch and stage forced.
  void join();

  // Runs an action of the branch, roster or award list held by this page.
  void run_action(ListPage& list, ListAction action);

  ListPage* branch_list() const { return branches_; }
  ListPage* roster() const { return roster_; }
  ListPage* awards() const { return awards_; }

 signals:
  // The summary line has been read (ok) or its reading failed.
  void summary_loaded(bool ok);

 private:
  QWidget* build_top();
  QWidget* build_branches();
  QWidget* build_right();
  void load_summary();
  void branches_loaded();
  void branch_chosen();
  void load_roster();
  void show_roster_title();

  MainPage& main_;
  int view_ = 0;
  std::optional<Json> branch_;
  long long chosen_id_ = 0;  // the branch last chosen; a reload of the branches keeps it
  QLabel* summary_ = nullptr;
  QPushButton* join_ = nullptr;
  std::vector<QPushButton*> view_buttons_;
  ListPage* branches_ = nullptr;
  ListPage* roster_ = nullptr;
  ListPage* awards_ = nullptr;
  QLabel* roster_title_ = nullptr;
  QStackedWidget* right_ = nullptr;
};

// Page registry builder of "party_members".
Page build_party_page(MainPage& main, const std::string& kind);

// The party page of main if it has been built, else nullptr.
PartyPage* find_party_page(MainPage& main);

}  // namespace orvel::client
