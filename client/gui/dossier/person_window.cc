// The person card window ("人员卡片"): the person, the family, and the household in which the
// person lives (or lived), painted as each part arrives.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "client/core/calls/dossier.h"
#include "client/core/calls/households.h"
#include "client/core/calls/residents.h"
#include "client/core/colors.h"
#include "client/core/dossier/dossier_text.h"
#include "client/core/dossier/person_text.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/dossier/family_dialogs.h"
#include "client/gui/dossier/history_area.h"
#include "client/gui/dossier/window_frame.h"
#include "client/gui/forms/resident_form.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The focus card's starting width; flow also subtracts it when the panel has no usable width yet.
constexpr int kPersonColumn = 340;

// The first calls of a card run side by side on a pool of their own.
WorkerPool& card_workers() {
  // A function-local static, so one pool of five is made on first use and shared by every card
  // window.
  static WorkerPool pool(5);
  return pool;
}

// The state of one card window, shared through a shared_ptr by all its callbacks and tasks; it
// lives as long as any of them holds it. dossier has three states: unset while loading, null JSON
// for no household or a failed load, or the loaded object.
struct Card {
  MainPage* main = nullptr;
  DialogShell* window = nullptr;
  long long rid = 0;
  // Emplaced in open_resident_card; its retry calls start again.
  std::optional<LoadingLine> status;
  unsigned generation = 0;  // the latest paint; older paints and extras are dropped
  Json resident;            // {"item", "specials"}
  Json family;
  std::optional<Json> dossier;  // set once the household's dossier is in (null: none)
  // From household_id, else last_household_id; 0 or less means no household.
  long long household = 0;
  // Deleted and rebuilt by every paint; QPointer so it reads null if the widget is gone.
  QPointer<QWidget> content;
  QPointer<QWidget> panel;  // the family panel whose blocks flow into columns
  std::vector<QWidget*> blocks;
  QPointer<QFrame> focus_card;
  QTimer flow_timer;
  // The inputs of the last flow, kept so flow can skip a rerun that would change nothing.
  int flowed_columns = 0, flowed_width = 0, flowed_height = 0;
  size_t flowed_blocks = 0;
};

void paint(const std::shared_ptr<Card>& c);
void start(const std::shared_ptr<Card>& c);

// Every change on the card refreshes this way: main and rid are read first, then the window closes
// and a fresh card loads everything again.
void reopen(const std::shared_ptr<Card>& c) {
  MainPage* main = c->main;
  long long rid = c->rid;
  c->window->close();
  open_resident_card(*main, rid);
}

QLabel* block_label(const std::string& text, bool bold = false) {
  auto* label = new QLabel(qs(text));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(ui_font(11, bold));
  label->setStyleSheet(text_color_rule(bold ? colors().accent : colors().ink));
  return label;
}

// The person's record, completed by the household's member record of the same id.
Json person_of(const Card& c) {
  Json person = c.resident.value("item", Json::object());
  if (c.dossier && c.dossier->is_object()) {
    for (const char* key : {"members", "deceased_members"}) {
      for (const auto& member : c.dossier->value(key, Json::array())) {
        if (as_number(member.value("id", Json())) != c.rid) continue;
        for (const auto& [field, value] : member.items()) {
          if (!person.contains(field) || person[field].is_null()) person[field] = value;
        }
      }
    }
  }
  return person;
}

// The first block is always the header, with the "total_linked" count and, for writers, the two
// link buttons. Then comes one block per relative in relatives_in_order's order. Every link change
// reopens the card through reopen.
std::vector<QWidget*> relative_blocks(const std::shared_ptr<Card>& c) {
  std::vector<QWidget*> blocks;
  bool writer = c->main->user().may_write;
  auto header = new QWidget;
  auto* top = new QVBoxLayout(header);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(block_label(
      "全家人信息（" + std::to_string(as_number(c->family.value("total_linked", Json()))) + "）",
      true));
  if (writer) {
    auto* row = new QHBoxLayout;
    QPushButton* manual = make_button("手动关联", "family_manual", "soft");
    QPushButton* smart = make_button("智能关联", "family_smart", "soft");
    QWidget* window = c->window;
    long long rid = c->rid;
    QObject::connect(manual, &QPushButton::clicked, window,
                     [c, window, rid] { manual_link_dialog(window, rid, [c] { reopen(c); }); });
    QObject::connect(smart, &QPushButton::clicked, window,
                     [c, window, rid] { smart_link_dialog(window, rid, [c] { reopen(c); }); });
    row->addWidget(manual);
    row->addWidget(smart);
    row->addStretch(1);
    top->addLayout(row);
  }
  top->addWidget(block_label("已绑定优先；缺项按与户主关系推断，可点智能关联写入"));
  blocks.push_back(header);

  auto relatives = relatives_in_order(c->family);
  for (const auto& [group, relative] : relatives) {
    auto* block = new QWidget;
    block->setObjectName("relative_block");
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(block_label(relative_heading(relative, group), true));
    std::string number = member_text(relative, "id_card");
    layout->addWidget(block_label("身份证 " + (number.empty() ? std::string("-") : number)));
    auto* row = new QHBoxLayout;
    long long id = as_number(relative.value("id", Json()));
    QPushButton* open = make_button("看卡片", "relative_open", "soft");
    MainPage* main = c->main;
    QWidget* window = c->window;
    // Opening a relative's card closes this window first, so this path leaves one card window in
    // place of the other.
    QObject::connect(open, &QPushButton::clicked, window, [main, window, id] {
      window->close();
      open_resident_card(*main, id);
    });
    row->addWidget(open);
    long long link = as_number(relative.value("link_id", Json()));
    // "取消" only appears for writers, on relatives with a positive link id that are not marked
    // inferred.
    if (writer && link > 0 && !truthy(relative.value("inferred", Json()))) {
      QPushButton* unlink = make_button("取消", "relative_unlink", "soft");
      QObject::connect(unlink, &QPushButton::clicked, window,
                       [c, window, link] { unlink_relative(window, link, [c] { reopen(c); }); });
      row->addWidget(unlink);
    }
    row->addStretch(1);
    layout->addLayout(row);
    blocks.push_back(block);
  }
  // The note replaces the relative blocks; the header block stays first.
  if (relatives.empty()) {
    blocks.push_back(
        block_label("尚未关联家人：可点「手动关联」逐个添加，或点「智能关联」按与户主关系生成。"));
  }
  return blocks;
}

// Before the dossier arrives it shows a loading line, or "暂未归属户籍户。" when there is no household.
// After that, it shows one label per household_block line, with the first line bold.
std::vector<QWidget*> household_blocks(const Card& c) {
  std::vector<QWidget*> blocks;
  if (!c.dossier) {
    blocks.push_back(block_label(c.household > 0 ? "本户信息加载中…" : "暂未归属户籍户。", true));
    return blocks;
  }
  auto lines = household_block(*c.dossier);
  for (size_t i = 0; i < lines.size(); ++i) blocks.push_back(block_label(lines[i], i == 0));
  return blocks;
}

// Spreads the panel's blocks over its columns when the panel's size or the blocks changed.
void flow(const std::shared_ptr<Card>& c, bool forced) {
  if (!c->panel || !c->focus_card) return;
  int height = c->focus_card->height();
  int width = c->panel->width();
  if (width < 120) width = c->window->width() - kPersonColumn - 60;
  BlockFlow f = flow_into_columns(static_cast<int>(c->blocks.size()), height, width);
  if (f.per_column.empty()) return;
  // Skipped when the column count, column width, height and block count all match the last flow,
  // unless forced.
  if (!forced && f.columns == c->flowed_columns && f.column_width == c->flowed_width &&
      height == c->flowed_height && c->blocks.size() == c->flowed_blocks) {
    return;
  }
  c->flowed_columns = f.columns;
  c->flowed_width = f.column_width;
  c->flowed_height = height;
  c->flowed_blocks = c->blocks.size();
  QLayout* columns = c->panel->layout();
  // Blocks are detached before the old columns are deleted, so deleting a column does not take its
  // blocks with it. On the first flow the items are the blocks themselves (top_row adds them
  // directly), so the find check spares them.
  for (QWidget* block : c->blocks) block->setParent(nullptr);
  while (QLayoutItem* item = columns->takeAt(0)) {
    QWidget* old = item->widget();
    if (old && std::find(c->blocks.begin(), c->blocks.end(), old) == c->blocks.end()) delete old;
    delete item;
  }
  size_t next = 0;
  for (int count : f.per_column) {
    auto* column = new QWidget;
    column->setFixedWidth(f.column_width);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The next bound guards against per_column summing to more than the block count.
    for (int i = 0; i < count && next < c->blocks.size(); ++i, ++next) {
      // Capping every label to the wrap width makes its text wrap inside the column instead of
      // widening it.
      for (auto* label : c->blocks[next]->findChildren<QLabel*>()) {
        label->setMaximumWidth(f.wrap_width);
      }
      layout->addWidget(c->blocks[next]);
      c->blocks[next]->show();
    }
    layout->addStretch(1);
    columns->addWidget(column);
  }
  // The trailing stretch keeps the columns packed to the left.
  static_cast<QHBoxLayout*>(columns)->addStretch(1);
}

// The left side holds the focus card with its standing lines; the dibao, tekun and land area come
// from the dossier only once it is a loaded object. The right panel at first holds the blocks in
// one plain row, and flow rearranges them into columns afterwards.
QWidget* top_row(const std::shared_ptr<Card>& c, const Json& person) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  auto* left = new QWidget;
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  add_section(left_layout, "本人卡片");
  PersonCardSetup setup;
  setup.person = person;
  setup.focus = true;
  setup.width = kPersonColumn;
  setup.with_standing = true;
  setup.specials = c->resident.value("specials", Json::object());
  if (c->dossier && c->dossier->is_object()) {
    setup.dibao = c->dossier->value("dibao", Json());
    setup.tekun = c->dossier->value("tekun", Json());
    setup.area = c->dossier->value("household", Json::object()).value("land_area", Json());
  }
  // Edits and revivals made from the card reopen it, so the new data is shown.
  c->focus_card = _make_person_card(setup, member_actions(*c->main, c->window, [c] { reopen(c); }));
  left_layout->addWidget(c->focus_card);
  left_layout->addStretch(1);
  layout->addWidget(left);

  auto* right = new QWidget;
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  add_section(right_layout, "本户 · 全家人");
  auto* panel = new QFrame;
  panel->setObjectName("family_panel");
  panel->setStyleSheet(QString("QFrame#family_panel { background: %1; border: 1px solid %2; "
                               "border-radius: 12px; }")
                           .arg(colors().stat, colors().line));
  auto* columns = new QHBoxLayout(panel);
  columns->setContentsMargins(8, 8, 8, 8);
  columns->setSpacing(8);
  right_layout->addWidget(panel, 1);
  layout->addWidget(right, 1);
  c->panel = panel;
  c->blocks = household_blocks(*c);
  for (QWidget* block : relative_blocks(c)) c->blocks.push_back(block);
  for (QWidget* block : c->blocks) columns->addWidget(block);
  return row;
}

// "others" drops the card's own person from the living members; for example, 4 members including
// this person gives "（3 / 共 4 人）". Deceased members get their own section, and every row's 查看
// closes this window and opens that person's card.
void members_section(QVBoxLayout* layout, const std::shared_ptr<Card>& c) {
  if (!c->dossier) {
    add_section(layout, "本户其他成员");
    add_text_line(layout, "成员列表加载中…");
    return;
  }
  Json members = c->dossier->value("members", Json::array());
  Json deceased = c->dossier->value("deceased_members", Json::array());
  std::vector<Json> others;
  for (const auto& m : members) {
    if (as_number(m.value("id", Json())) != c->rid) others.push_back(m);
  }
  add_section(layout,
              QString("本户其他成员（%1 / 共 %2 人）").arg(others.size()).arg(members.size()));
  MainPage* main = c->main;
  QWidget* window = c->window;
  // Captures layout by reference, so it is used only inside this call.
  auto person_row = [&](const Json& m, const std::string& text) {
    auto* row = new QWidget;
    row->setObjectName("member_row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(block_label(text), 1);
    QPushButton* view = make_button("查看", "member_open", "soft");
    long long id = as_number(m.value("id", Json()));
    QObject::connect(view, &QPushButton::clicked, window, [main, window, id] {
      window->close();
      open_resident_card(*main, id);
    });
    line->addWidget(view);
    layout->addWidget(row);
  };
  for (const auto& m : others) {
    std::string tags = member_text(m, "special_tags");
    person_row(m, member_text(m, "name") + "　" + member_text(m, "relation") + "　" +
                      card_gender(m) + (tags.empty() ? "" : "　·" + tags));
  }
  if (others.empty()) add_text_line(layout, "本户暂无其他在世成员");
  if (deceased.is_array() && !deceased.empty()) {
    add_section(layout, QString("已故成员（%1）").arg(deceased.size()));
    for (const auto& m : deceased) {
      person_row(m, member_text(m, "name") + "　" + member_text(m, "relation") + "　已故");
    }
  }
}

// The card's attachments: the household's and this person's.
Json own_extras(const Json& extras, long long household, long long rid) {
  Json kept = extras;
  Json attachments = Json::array();
  for (const auto& a : extras.value("attachments", Json::array())) {
    std::string type = member_text(a, "entity_type");
    long long id = as_number(a.value("entity_id", Json()));
    if ((type == "household" && id == household) || (type == "resident" && id == rid)) {
      attachments.push_back(a);
    }
  }
  kept["attachments"] = attachments;
  return kept;
}

// Writers whose person has a household get "打开一户一档", which opens the dossier with this person as
// focus, and "编辑本人". "关闭" is added for everyone.
void add_footer(const std::shared_ptr<Card>& c) {
  DialogShell* w = c->window;
  if (c->main->user().may_write && c->household > 0) {
    MainPage* main = c->main;
    long long rid = c->rid, household = c->household;
    QPushButton* dossier = w->add_footer_button("打开一户一档", "card_dossier", "soft");
    QObject::connect(dossier, &QPushButton::clicked, w, [main, w, rid, household] {
      w->close();
      open_dossier(*main, household, rid);
    });
    QPushButton* edit = w->add_footer_button("编辑本人", "card_edit_self", "soft");
    QObject::connect(edit, &QPushButton::clicked, w, [c, main, w, rid] {
      edit_resident_dialog(*main, w, rid, [c] { reopen(c); });
    });
  }
  QPushButton* close = w->add_footer_button("关闭", "card_close", "plain", true);
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
}

void paint(const std::shared_ptr<Card>& c) {
  // Bumping generation makes every task started by an earlier paint drop its result.
  unsigned generation = ++c->generation;
  c->status->hide();
  delete c->content;
  Json person = person_of(*c);
  std::string name = member_text(person, "name");
  c->window->setWindowTitle(qs("人员卡片 · " + (name.empty() ? std::string("居民") : name)));

  c->content = new QWidget;
  c->content->setObjectName("card_content");
  auto* layout = new QVBoxLayout(c->content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top_row(c, person));
  HistoryArea* history = nullptr;
  if (c->household > 0) {
    members_section(layout, c);
    // Person-card mode: attachments as open buttons, with at most 10 visits, 12 attachments and 12
    // changes.
    history = new HistoryArea({.attachment_label = "附件 / 证件",
                               .visits = 10,
                               .attachments = 12,
                               .changes = 12,
                               .dossier = false});
    layout->addWidget(history);
  }
  // The content goes after the body's first item.
  c->window->body()->insertWidget(1, c->content);
  // Forced after 60 ms so the panel and the focus card have been sized by the layout before the
  // blocks are spread.
  QTimer::singleShot(60, c->window, [c] { flow(c, true); });

  // The first paint from start has no dossier yet and fetches no history; the repaint after
  // load_dossier (dossier set, even to null) does.
  if (!history || !c->dossier) return;
  long long household = c->household, rid = c->rid;
  QPointer<HistoryArea> area(history);
  run_task(
      history, [household] { return dossier_extras(household); },
      [c, generation, area, household, rid](const Json& extras) {
        // Drops results from an older paint, or for a history area that no longer exists.
        if (generation != c->generation || !area) return;
        area->show_extras(own_extras(extras, household, rid));
      },
      [c, generation, area](const std::string& text) {
        if (generation != c->generation || !area) return;
        // A failed history is said, with the way to try again; it never spins on.
        area->show_extras(Json::object());
        c->status->failed(text);
      });
}

// On failure the dossier becomes null rather than unset, so the repaint leaves the loading lines
// and the status line reports the error.
void load_dossier(const std::shared_ptr<Card>& c) {
  long long household = c->household;
  run_task(
      c->window, [household] { return household_dossier_lite(household); },
      [c](const Json& dossier) {
        c->dossier = dossier;
        paint(c);
      },
      [c](const std::string& text) {
        c->dossier = Json();
        paint(c);
        c->status->failed(text);
      });
}

// The resident and the family side by side; the first paint once both are in.
void start(const std::shared_ptr<Card>& c) {
  struct Arrivals {
    int left = 2;
    bool failed = false;
  };
  auto arrivals = std::make_shared<Arrivals>();
  long long rid = c->rid;
  auto arrived = [c, arrivals] {
    // The count is decremented first, so the paint happens on the second arrival only, and not at
    // all once the resident call has failed.
    if (--arrivals->left > 0 || arrivals->failed) return;
    Json item = c->resident.value("item", Json::object());
    c->household = as_number(item.value("household_id", Json()));
    if (c->household <= 0) c->household = as_number(item.value("last_household_id", Json()));
    // Reset so a retry's first paint shows loading states instead of a dossier left from the
    // earlier start.
    c->dossier.reset();
    paint(c);
    if (c->household > 0) {
      load_dossier(c);
    } else {
      // Null means there is nothing to load; with household 0, the paint above already showed
      // "暂未归属户籍户。".
      c->dossier = Json();
    }
    // The card_close check keeps a retry from adding a second set of footer buttons.
    if (c->content && !c->window->findChild<QPushButton*>("card_close")) add_footer(c);
  };
  run_task(
      c->window, [rid] { return get_resident(rid); },
      [c, arrived](const Json& resident) {
        c->resident = resident;
        arrived();
      },
      [c, arrivals](const std::string& text) {
        arrivals->failed = true;
        c->status->failed(text);
        show_error(c->window, "错误", qs(text));
      },
      card_workers());
  run_task(
      c->window,
      [rid] {
        try {
          return resident_family(rid);
        } catch (const std::exception&) {
          return Json::object();  // no relatives rather than no card
        }
      },
      [c, arrived](const Json& family) {
        c->family = family;
        arrived();
      },
      [](const std::string&) {}, card_workers());
}

// Re-flows the family panel after the window's own resizes.
class ResizeWatch : public QObject {
 public:
  // Parented to the window so it is destroyed with it; while it exists it keeps the Card alive.
  // The timer waits 180 ms after the last resize before flowing again.
  ResizeWatch(std::shared_ptr<Card> card) : QObject(card->window), card_(std::move(card)) {
    card_->flow_timer.setSingleShot(true);
    card_->flow_timer.setInterval(180);
    connect(&card_->flow_timer, &QTimer::timeout, this, [this] { flow(card_, false); });
    card_->window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Resizes below 400 px wide are ignored.
    if (watched == card_->window && event->type() == QEvent::Resize &&
        card_->window->width() >= 400) {
      // The person's column keeps about a third of the window.
      int column = std::clamp(static_cast<int>(card_->window->width() * 0.32), 300, 400);
      if (card_->focus_card && std::abs(card_->focus_card->width() - column) >= 20) {
        card_->focus_card->setFixedWidth(column);
      }
      card_->flow_timer.start();
    }
    // Returning false lets the window still handle its own resize.
    return false;
  }

 private:
  std::shared_ptr<Card> card_;
};

}  // namespace

// Order: the window is made, then the status line with start as its retry, then the resize watch
// before show so the first resizes are seen, and last the loads.
void open_resident_card(MainPage& main, long long rid) {
  auto c = std::make_shared<Card>();
  c->main = &main;
  c->rid = rid;
  c->window = big_window(main, "人员卡片", "person_window");
  c->status.emplace(c->window, [c] { start(c); });
  new ResizeWatch(c);
  c->window->show();
  start(c);
}

}  // namespace orvel::client
