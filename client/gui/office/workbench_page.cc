/*
 * Builds the start page as a scrolled column holding a slogan band, a profile card, five roster
 * cards, a counts header, a grid of count cards, and a to-do and notice pair. The constructor
 * builds every container once and keeps pointers to the parts that change. load runs load_all on a
 * worker, and draw refills those parts, clearing each layout first so that repeated loads do not
 * pile up widgets. A generation counter lets only the newest load draw. Failures appear as red
 * text in the as-of label, and the profile is also redrawn through MainPage's org_applied signal.
 */
#include "client/gui/office/workbench_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <future>

#include "base/clock.h"
#include "client/core/calls/office_desk.h"
#include "client/core/calls/org.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/slogans.h"
#include "client/core/workbench_data.h"
#include "client/core/worker.h"
#include "client/gui/lists/list_jump.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/office/notice_dialogs.h"
#include "client/gui/office/todo_open.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// At most ten to-dos and eight notices are listed; the titles and the "全部" buttons lead to the
// rest.
constexpr int kTodosShown = 10;
constexpr int kNoticesShown = 8;
// Count card i goes to row i / 5 and column i % 5.
constexpr int kCardColumns = 5;

// A row that does something when clicked anywhere on it.
class ClickRow : public QFrame {
 public:
  explicit ClickRow(std::function<void()> action) : action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The action runs only on a left-button release inside the row, so a press that is dragged off
  // the row does nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) action_();
  }

 private:
  std::function<void()> action_;
};

QFrame* white_card(const QString& name) {
  auto* card = new QFrame;
  card->setObjectName(name);
  // The #name selector keeps the white background and border on the card itself rather than on the
  // nested QFrames inside it.
  card->setStyleSheet(QString("#%1 { background: white; border: 1px solid %2; border-radius: 8px; }")
                          .arg(name, colors().line));
  return card;
}

QLabel* label(const QString& text, int size, bool bold = false, const QString& color = {}) {
  auto* line = new QLabel(text);
  line->setTextFormat(Qt::PlainText);  // server texts are never markup
  line->setFont(ui_font(size, bold));
  line->setWordWrap(true);
  // An empty color leaves the default text color.
  if (!color.isEmpty()) line->setStyleSheet(text_color_rule(color));
  return line;
}

// Removes and deletes every item of layout.
void clear_layout(QLayout* layout) {
  // takeAt(0) is repeated until it returns null. Widgets are deleted later through the event loop
  // rather than at once.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    // A nested layout is its own item.
    if (QLayout* child = item->layout()) clear_layout(child);
    // For a nested layout the item is the layout itself, so this deletes the emptied child layout
    // as well.
    delete item;
  }
}

// What one load brought: the workbench answer, the counts (empty when they failed) and the
// organisation (null when it failed).
struct Loaded {
  Json workbench;
  Json stats;
  Json org;
};

Loaded load_all() {
  // Three calls side by side: the workbench is waited for here, the others beside it.
  auto stats = std::async(std::launch::async, [] {
    try {
      return read_stats();
    } catch (const std::exception&) {
      return Json::object();
    }
  });
  auto org = std::async(std::launch::async, [] {
    try {
      return read_org();
    } catch (const std::exception&) {
      return Json();
    }
  });
  // read_workbench runs on the calling worker while the other two run beside it. If it throws, the
  // std::async futures still wait in their destructors for both calls.
  Json workbench = read_workbench();
  return {std::move(workbench), stats.get(), org.get()};
}

class Workbench : public QWidget {
 public:
  explicit Workbench(MainPage& main) : main_(main) {
    setObjectName("workbench");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName("workbench_content");
    content->setStyleSheet("#workbench_content { background: transparent; }");
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    // The widgets are added in display order: slogan, profile, rosters, counts header, count grid,
    // then to-dos and notices.
    layout->addWidget(build_slogan());
    layout->addWidget(build_intro());
    layout->addLayout(build_roster());
    layout->addLayout(build_counts_head());
    cards_ = new QGridLayout;
    cards_->setSpacing(5);
    // All five columns stretch equally and none shrinks below 140 pixels.
    for (int column = 0; column < kCardColumns; ++column) {
      cards_->setColumnStretch(column, 1);
      cards_->setColumnMinimumWidth(column, 140);
    }
    layout->addLayout(cards_);
    layout->addLayout(build_bottom());
    layout->addStretch(1);
    // The profile is redrawn from the user's organisation whenever MainPage applies one, including
    // through draw's apply_org call.
    connect(&main_, &MainPage::org_applied, this, [this] { draw_intro(main_.user().org); });
  }

  void load() {
    // Each load takes a new number, and results from older loads are dropped. For example, if
    // refresh is pressed twice, the first result still carries generation 1 while generation_ is
    // 2, so it is ignored.
    unsigned generation = ++generation_;
    run_task(
        this, [] { return load_all(); },
        [this, generation](const Loaded& loaded) {
          if (generation != generation_) return;
          // An exception while drawing is shown in the as-of label like a load error and does not
          // escape the callback.
          try {
            draw(loaded);
          } catch (const std::exception& e) {
            show_failure("工作台错误：" + std::string(e.what()));
          }
        },
        [this, generation](const std::string& text) {
          if (generation != generation_) return;
          show_failure("错误：" + text);
        });
  }

 private:
  QWidget* build_slogan() {
    const ColorSet& c = colors();
    auto* band = new QFrame;
    band->setObjectName("slogan_band");
    band->setStyleSheet(
        QString("#slogan_band { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(c.accent, c.accent_glow));
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(label("今日寄语", 11, false, fixed_colors::kSlogan));
    // The slogan is plain text in white on the accent band.
    slogan_ = label(qs(random_slogan()), 16, true, "white");
    slogan_->setObjectName("slogan");
    layout->addWidget(slogan_, 1);
    auto* next = make_button("换一句", "slogan_next", "plain", 10);
    connect(next, &QPushButton::clicked, this,
            [this] { slogan_->setText(qs(random_slogan(ss(slogan_->text())))); });
    layout->addWidget(next);
    return band;
  }

  QWidget* build_intro() {
    auto* card = white_card("intro_card");
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(label("村情介绍", 13, true, colors().accent));
    intro_ = label("加载中…", 11, false, colors().ink2);
    intro_->setObjectName("workbench_intro");
    layout->addWidget(intro_);
    return card;
  }

  QLayout* build_roster() {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const char* titles[] = {"村委成员", "驻村干部", "理财小组", "网格员", "组长"};
    // There are five cards. roster_[i] keeps each card's member layout for draw_roster. The last
    // card, the group leaders, gets stretch 2, so it is twice as wide as each of the others.
    for (int i = 0; i < 5; ++i) {
      auto* card = white_card(QString("roster_%1").arg(i));
      auto* layout = new QVBoxLayout(card);
      layout->addWidget(label(titles[i], 12, true, colors().accent));
      auto* members = new QVBoxLayout;
      layout->addLayout(members);
      layout->addStretch(1);
      roster_[i] = members;
      row->addWidget(card, i == 4 ? 2 : 1);
    }
    return row;
  }

  QLayout* build_counts_head() {
    auto* row = new QHBoxLayout;
    row->addWidget(label("数据概况", 13, true, colors().accent));
    as_of_ = label("", 10, false, colors().muted);
    as_of_->setObjectName("workbench_asof");
    row->addWidget(as_of_, 1);
    auto* refresh = make_button("刷新", "workbench_refresh", "plain", 10);
    connect(refresh, &QPushButton::clicked, this, [this] { load(); });
    row->addWidget(refresh);
    return row;
  }

  QLayout* build_bottom() {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto column = [this](const QString& name, QLabel*& title, QVBoxLayout*& items,
                         const char* all_kind) {
      auto* card = white_card(name);
      auto* layout = new QVBoxLayout(card);
      auto* head = new QHBoxLayout;
      title = label("", 13, true, colors().accent);
      head->addWidget(title, 1);
      auto* all = make_button("全部", name + "_all", "plain", 10);
      MainPage* owner = &main_;
      std::string kind = all_kind;
      // kind is copied into a std::string, and the lambda keeps only it and the MainPage pointer.
      connect(all, &QPushButton::clicked, this, [owner, kind] { owner->show_kind(kind); });
      head->addWidget(all);
      layout->addLayout(head);
      items = new QVBoxLayout;
      layout->addLayout(items);
      layout->addStretch(1);
      return card;
    };
    row->addWidget(column("todo_card", todo_title_, todo_items_, "todos"), 1);
    row->addWidget(column("notice_card", notice_title_, notice_items_, "notices"), 1);
    // These are the titles until the first draw. draw_todos then replaces the to-do title with one
    // that includes the total.
    todo_title_->setText("待办");
    notice_title_->setText("通知");
    return row;
  }

  // On the page rather than in a box: the start page of every login must not stop the user
  // when the office's server is away for a moment.
  void show_failure(const std::string& text) {
    // The danger color stays until the next successful draw resets the label to muted.
    as_of_->setStyleSheet(text_color_rule(colors().danger));
    as_of_->setText(qs(text));
  }

  void draw(const Loaded& loaded) {
    // The muted color is restored first, so a successful load clears any earlier failure color.
    as_of_->setStyleSheet(text_color_rule(colors().muted));
    const Json& workbench = loaded.workbench;
    // A new organisation redraws the profile through org_applied; a failed read keeps it.
    if (loaded.org.is_object()) {
      main_.apply_org(loaded.org);
    } else {
      draw_intro(main_.user().org);
    }
    draw_roster(workbench.value("roster", Json::object()));
    as_of_->setText(qs(member_text(workbench, "as_of") + " · 点数字进入列表"));
    // count_groups builds the card groups from the separate counts call, the workbench's own stats
    // and today's date. With a failed counts read it still receives an empty object.
    draw_counts(count_groups(loaded.stats, workbench.value("stats", Json::object()),
                             today_local_text()));
    draw_todos(workbench.value("todos", Json::object()));
    draw_notices(workbench.value("notices", Json::array()));
  }

  void draw_intro(const Json& org) { intro_->setText(qs(intro_text(org))); }

  void draw_roster(const Json& roster) {
    // Only the first four roster layouts come from these keys. roster_[4] is filled from
    // group_leaders below. Index 3, "grid", passes "网格员" to member_detail.
    const char* teams[] = {"committee", "stationed", "finance", "grid"};
    for (int i = 0; i < 4; ++i) {
      clear_layout(roster_[i]);
      int shown = 0;
      const Json members = roster.value(teams[i], Json::array());
      // A missing or non-array list is treated as empty, and members without a name are skipped.
      // If nothing is drawn, the card shows "暂无".
      for (const auto& member : members.is_array() ? members : Json::array()) {
        std::string name = member_text(member, "name");
        if (name.empty()) continue;
        auto* card = new QFrame;
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->addWidget(label(qs(name), 11, true));
        std::string detail = member_detail(member, i == 3 ? "网格员" : "");
        if (!detail.empty()) layout->addWidget(label(qs(detail), 9, false, colors().muted));
        roster_[i]->addWidget(card);
        ++shown;
      }
      if (shown == 0) roster_[i]->addWidget(label("暂无", 10, false, colors().muted));
    }
    clear_layout(roster_[4]);
    const Json leaders = roster.value("group_leaders", Json::array());
    // A missing, non-array or empty leader list shows a hint telling where group leaders are
    // entered, and no grid is built.
    if (!leaders.is_array() || leaders.empty()) {
      roster_[4]->addWidget(label("暂无（请在「户籍信息 → 村民小组」填写组长）", 10, false,
                                  colors().muted));
      return;
    }
    auto* grid = new QGridLayout;
    int index = 0;
    for (const auto& leader : leaders) {
      std::string group = member_text(leader, "group");
      std::string name = member_text(leader, "leader");
      auto* card = new QFrame;
      auto* layout = new QVBoxLayout(card);
      layout->setContentsMargins(4, 2, 4, 2);
      layout->addWidget(label(qs(group.empty() ? "未命名组" : group), 10, false, colors().muted));
      layout->addWidget(label(qs(name.empty() ? "（未填组长）" : name), 11, true));
      // Leaders fill two per row: leader 0 at (0,0), 1 at (0,1), 2 at (1,0).
      grid->addWidget(card, index / 2, index % 2);
      ++index;
    }
    roster_[4]->addLayout(grid);
  }

  void draw_counts(const std::vector<CountGroup>& groups) {
    // Old cards are removed first, so a reload with fewer groups leaves no stale cards in the
    // grid.
    clear_layout(cards_);
    const ColorSet& c = colors();
    for (size_t i = 0; i < groups.size(); ++i) {
      auto* card = white_card(QString("count_card_%1").arg(i));
      auto* layout = new QVBoxLayout(card);
      layout->setSpacing(2);
      layout->addWidget(label(qs(groups[i].title), 13, true, c.accent));
      for (const auto& row : groups[i].rows) {
        MainPage* owner = &main_;
        // Each row copies its kind and filters, so clicking it opens the matching list with those
        // filters after the groups vector is gone.
        auto* line = new ClickRow([owner, kind = row.kind, filters = row.filters] {
          _stat_goto(*owner, kind, filters);
        });
        line->setObjectName("count_row");
        // The "label" property holds "group title/row label" and is not shown on screen.
        line->setProperty("label", qs(groups[i].title + "/" + row.label));
        auto* line_layout = new QHBoxLayout(line);
        line_layout->setContentsMargins(2, 2, 2, 2);
        line_layout->addWidget(label(qs(row.label), 10, false, c.ink2), 1);
        auto* number = label(QString::number(row.count), 15, true, c.accent);
        number->setObjectName("count_value");
        // Numbers do not wrap, so a long count stays on one line next to its label.
        number->setWordWrap(false);
        line_layout->addWidget(number);
        layout->addWidget(line);
      }
      layout->addStretch(1);
      // With seven groups, groups 0–4 fill row 0, group 5 goes to (1,0) and group 6 to (1,1).
      cards_->addWidget(card, static_cast<int>(i) / kCardColumns,
                        static_cast<int>(i) % kCardColumns);
    }
  }

  QPushButton* item_button(const QString& text, const QString& name, const QString& color) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui_font(10));
    button->setStyleSheet(
        QString("QPushButton { text-align: left; border: none; color: %1; }").arg(color));
    return button;
  }

  void draw_todos(const Json& todos) {
    clear_layout(todo_items_);
    const Json items = todos.value("items", Json::array());
    // The title shows the server's total, not the number listed. For example, a total of 23 shows
    // "待办（23）" above ten rows.
    todo_title_->setText(QString("待办（%1）").arg(as_number(todos.value("total", Json()))));
    int shown = 0;
    for (const auto& item : items.is_array() ? items : Json::array()) {
      // The check runs before the increment, so the eleventh item stops the loop. shown is
      // afterwards used only for the empty case.
      if (shown++ == kTodosShown) break;
      // Priority 1 is drawn in the destructive color; any other value uses the normal ink color.
      bool urgent = as_number(item.value("priority", Json())) == 1;
      auto* button = item_button(qs("· " + member_text(item, "title")), "todo_item",
                                 urgent ? fixed_colors::kDestructive : colors().ink);
      MainPage* owner = &main_;
      // The to-do JSON is copied into the handler, and open_todo decides where it leads.
      connect(button, &QPushButton::clicked, this, [owner, item] { open_todo(*owner, item); });
      todo_items_->addWidget(button);
    }
    if (shown == 0) todo_items_->addWidget(label("暂无待办", 10, false, colors().muted));
  }

  void draw_notices(const Json& notices) {
    clear_layout(notice_items_);
    int shown = 0;
    for (const auto& notice : notices.is_array() ? notices : Json::array()) {
      // The same limit pattern as the to-dos, with eight notices.
      if (shown++ == kNoticesShown) break;
      auto* button = item_button(qs(notice_line(notice)), "notice_item", colors().ink);
      connect(button, &QPushButton::clicked, this,
              [this, notice] { show_notice(this, notice, "520x420"); });
      notice_items_->addWidget(button);
    }
    if (shown == 0) notice_items_->addWidget(label("暂无通知", 10, false, colors().muted));
  }

  MainPage& main_;
  // Compared against the generation captured by each load's callbacks.
  unsigned generation_ = 0;
  QLabel* slogan_ = nullptr;
  QLabel* intro_ = nullptr;
  // Indexes 0–3 are the four teams and index 4 is the group leaders.
  QVBoxLayout* roster_[5] = {};
  QLabel* as_of_ = nullptr;
  QGridLayout* cards_ = nullptr;
  QLabel* todo_title_ = nullptr;
  QVBoxLayout* todo_items_ = nullptr;
  QLabel* notice_title_ = nullptr;
  QVBoxLayout* notice_items_ = nullptr;
};

}  // namespace

Page build_workbench(MainPage& main, const std::string&) {
  auto* page = new Workbench(main);
  // The second member is the page's loader, which reloads the workbench.
  return Page{page, [page] { page->load(); }};
}

}  // namespace orvel::client
