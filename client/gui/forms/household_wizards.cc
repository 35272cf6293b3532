/*
 * Builds the head-change and split wizards around one Wizard record. Every callback holds that
 * record through a shared_ptr, so it outlives any pending worker task. open_wizard shows the
 * dialog first, then load_members reads the dossier on a worker and calls the builder only when
 * enough members are living. The builder adds the form and asks for a preview through run_preview,
 * which numbers each request so that only the latest answer fills w->preview and the rows. Confirm
 * needs a chosen head and a finished preview, then builds the body from that preview and the typed
 * values. send_plan applies it: a 409 answer is taken as a stale plan and previewed again, while
 * success closes the dialog, reloads the lists and runs done and then after.
 */
#include "client/gui/forms/household_wizards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>

#include "base/text.h"
#include "client/core/api.h"
#include "client/core/calls/households.h"
#include "client/core/colors.h"
#include "client/core/forms/household_wizards.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// Used for both the "too few members" status and the split's old-head-leaving warning.
const char* const kWarningColor = "#8B3A3A";

// One open wizard: its household, the living members it offers, the preview shown last.
struct Wizard {
  MainPage* main = nullptr;
  DialogShell* dialog = nullptr;
  long long hid = 0;
  std::function<void()> after;
  std::function<void(long long)> new_household;
  // Kept in the same order as the head choice, so a combo index is also an index into members.
  std::vector<Json> members;
  QLabel* status = nullptr;
  // Empty until the builder assigns the form it adds.
  RecordForm form;
  QWidget* rows = nullptr;  // the preview's rows
  Json preview;             // null until a preview is shown
  unsigned generation = 0;  // the latest preview asked for; older answers are dropped

  QComboBox* head_choice() const { return qobject_cast<QComboBox*>(form.widget("new_head")); }
  // Maps the combo index into members. An empty combo (index -1) or an index out of range gives 0,
  // which both confirm handlers refuse.
  long long new_head() const {
    int index = head_choice()->currentIndex();
    if (index < 0 || index >= static_cast<int>(members.size())) return 0;
    return as_number(members[static_cast<size_t>(index)].value("id", Json()));
  }
};

// What applying a plan came to: the answer, or the server's word that the plan is stale.
struct Applied {
  bool stale = false;
  std::string message;
  Json answer;
};

// Only status 409 becomes a stale result. Any other ApiError, or any other exception, is rethrown
// so that it reaches send_plan's error callback as text.
Applied apply_plan(const std::function<Json()>& call) {
  try {
    return {false, "", call()};
  } catch (const ApiError& e) {
    if (e.status() != 409) throw;
    return {true, e.what(), Json()};
  }
}

QWidget* add_rows(const Wizard& w) {
  auto* rows = new QWidget;
  rows->setObjectName("preview_rows");
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Inserted one before the last item of the body layout, so the rows land above whatever the
  // shell keeps last.
  w.dialog->body()->insertWidget(w.dialog->body()->count() - 1, rows);
  return rows;
}

void clear_rows(QWidget* rows) {
  // Deletes only the direct children, keeping the rows widget and its layout so the next preview
  // can add new rows into it.
  for (QWidget* child : rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete child;
  }
}

// Order matches members, which new_head relies on.
QStringList member_choices(const std::vector<Json>& members) {
  QStringList choices;
  for (const auto& member : members) choices << qs(member_choice_text(member));
  return choices;
}

// Reads the living members on a worker, then builds the wizard (or says why it cannot be used
// when fewer than `least` live in the household).
void load_members(const std::shared_ptr<Wizard>& w, size_t least, const QString& too_few,
                  std::function<void()> build) {
  // If the read fails, the status line shows the error and the builder never runs, so the dialog
  // stays open with no form.
  w->status = w->dialog->add_text("加载成员…", "wizard_status");
  w->status->setStyleSheet(text_color_rule(colors().muted));
  long long hid = w->hid;
  run_task(
      w->dialog, [hid] { return household_dossier_lite(hid); },
      [w, least, too_few, build](const Json& dossier) {
        w->members = living_members(dossier.value("members", Json::array()));
        // least is 1 for a head change and 2 for a split.
        if (w->members.size() < least) {
          w->status->setText(too_few);
          w->status->setStyleSheet(text_color_rule(kWarningColor));
          return;
        }
        w->status->hide();
        build();
      },
      [w](const std::string& text) {
        w->status->setText(qs(text));
        show_error(w->dialog, "错误", qs(text));
      });
}

// Asks for a preview on a worker; only the latest answer is shown.
void run_preview(const std::shared_ptr<Wizard>& w, std::function<Json()> call,
                 std::function<void()> show) {
  // For example, two quick head changes ask generations 1 and 2. If the answer to 1 arrives last,
  // it is dropped, and so is an error from 1.
  unsigned generation = ++w->generation;
  // Cleared at once so that confirm refuses until the new answer arrives.
  w->preview = Json();
  run_task(
      w->dialog, std::move(call),
      [w, generation, show](Json& preview) {
        if (generation != w->generation) return;
        w->preview = std::move(preview);
        show();
      },
      [w, generation](const std::string& text) {
        if (generation != w->generation) return;
        show_error(w->dialog, "预览失败", qs(text));
      });
}

// Sends the plan on a worker while the button waits. A stale plan is said and previewed again;
// any other refusal keeps the wizard open.
void send_plan(const std::shared_ptr<Wizard>& w, QPushButton* button, std::function<Json()> call,
               std::function<void()> preview_again, std::function<void(const Json&)> done) {
  // The button is re-enabled on every outcome, including a stale plan, which leaves the wizard
  // open.
  button->setEnabled(false);
  run_task(
      w->dialog, [call] { return apply_plan(call); },
      [w, button, preview_again, done](const Applied& applied) {
        button->setEnabled(true);
        if (applied.stale) {
          show_warning(w->dialog, "失败", qs(applied.message));
          preview_again();
          return;
        }
        // Accepted before done and after run, so after may open the dossier again without this
        // dialog in the way.
        w->dialog->accept();
        reload_lists(*w->main, {"households", "residents"});
        done(applied.answer);
        if (w->after) w->after();
      },
      [w, button](const std::string& text) {
        button->setEnabled(true);
        show_error(w->dialog, "失败", qs(text));
      });
}

// ---- head change

void show_head_preview(const std::shared_ptr<Wizard>& w, QLabel* summary) {
  // Each item gets a row with a relation field named relation_<id>, prefilled with
  // suggested_relation. typed_relations later finds these fields by that name. Rows marked
  // needs_confirm are tinted.
  summary->setText(qs(head_preview_summary(w->preview)));
  clear_rows(w->rows);
  for (const auto& item : w->preview.value("items", Json::array())) {
    auto* row = new QWidget(w->rows);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* line = new QLabel(qs(head_preview_line(item)));
    // Plain text, so names in the line are never read as markup.
    line->setTextFormat(Qt::PlainText);
    auto* relation = new QLineEdit(qs(member_text(item, "suggested_relation")));
    relation->setObjectName(qs("relation_" + std::to_string(as_number(item.value("id", Json())))));
    relation->setFixedWidth(120);
    layout->addWidget(line, 1);
    layout->addWidget(relation);
    if (truthy(item.value("needs_confirm", Json()))) {
      row->setAutoFillBackground(true);
      row->setStyleSheet(QString("background: %1;").arg(colors().accent_soft));
    }
    w->rows->layout()->addWidget(row);
  }
}

void head_preview(const std::shared_ptr<Wizard>& w, QLabel* summary) {
  long long hid = w->hid, head = w->new_head();
  std::string fallback = trim(member_text(w->form.read(), "old_head_relation"));
  // A blank entry falls back to "家属", the same value the form is filled with at the start.
  if (fallback.empty()) fallback = "家属";
  run_preview(
      w, [hid, head, fallback] { return change_head_preview(hid, head, fallback); },
      [w, summary] { show_head_preview(w, summary); });
}

// Collects the relation typed for each previewed member, by id. Items whose field is missing are
// skipped, and a blank field gives an empty string.
std::map<long long, std::string> typed_relations(const Wizard& w) {
  std::map<long long, std::string> typed;
  for (const auto& item : w.preview.value("items", Json::array())) {
    long long id = as_number(item.value("id", Json()));
    if (auto* field = w.rows->findChild<QLineEdit*>(qs("relation_" + std::to_string(id)))) {
      typed[id] = trim(ss(field->text()));
    }
  }
  return typed;
}

void build_head_change(const std::shared_ptr<Wizard>& w) {
  w->form =
      w->dialog->add_form({{"new_head", "选择新户主*", Kind::choice, member_choices(w->members)},
                           {"old_head_relation", "无绑定时原户主改为什么关系"},
                           {"detail", "备注"},
                           {"recalc_from_links", "按亲属绑定重算全户「与户主关系」", Kind::check}});
  // Set before currentIndexChanged is connected, so this choice does not start a preview; the
  // explicit head_preview at the end makes the first one.
  w->head_choice()->setCurrentIndex(static_cast<int>(default_member(w->members)));
  w->form.write(Json{{"old_head_relation", "家属"}, {"recalc_from_links", true}});

  auto* refresh = new QPushButton("刷新预览");
  refresh->setObjectName("preview_refresh");
  set_button_role(refresh, "soft");
  w->dialog->body()->insertWidget(w->dialog->body()->count() - 1, refresh);
  QLabel* summary = w->dialog->add_text("", "preview_summary");
  summary->setFont(ui_font(11, true));
  w->rows = add_rows(*w);

  QObject::connect(w->head_choice(), &QComboBox::currentIndexChanged, w->dialog,
                   [w, summary] { head_preview(w, summary); });
  QObject::connect(refresh, &QPushButton::clicked, w->dialog,
                   [w, summary] { head_preview(w, summary); });

  QPushButton* confirm = w->dialog->add_primary_button("确认变更", "head_confirm");
  QObject::connect(confirm, &QPushButton::clicked, w->dialog, [w, summary, confirm] {
    long long head = w->new_head();
    if (head <= 0) {
      show_warning(w->dialog, "提示", "请选择新户主");
      return;
    }
    if (w->preview.is_null()) {
      show_warning(w->dialog, "提示", "请等待关系预览完成后再确认");
      return;
    }
    Json entered = w->form.read();
    // The preview goes into the body alongside the typed relations, so the server can compare the
    // plan against its current members.
    Json body = head_change_body(
        head, trim(member_text(entered, "old_head_relation")), trim(member_text(entered, "detail")),
        truthy(entered["recalc_from_links"]), typed_relations(*w), w->preview);
    long long hid = w->hid;
    MainPage* owner = w->main;
    send_plan(
        w, confirm, [hid, body] { return change_head(hid, body); },
        [w, summary] { head_preview(w, summary); },
        [owner](const Json& answer) {
          // The count of members whose relation the server changed.
          size_t updated = answer.value("updated", Json::array()).size();
          show_info(owner, "完成",
                    qs("户主已变更为：" + member_text(answer, "head_name") + "\n已更新关系 " +
                       std::to_string(updated) + " 人"));
        });
  });
  head_preview(w, summary);
}

// ---- split

std::vector<long long> ticked_ids(const Wizard& w) {
  std::vector<long long> ids;
  for (const auto& candidate : w.preview.value("candidates", Json::array())) {
    long long id = as_number(candidate.value("id", Json()));
    auto* box = w.rows->findChild<QCheckBox*>(qs("take_" + std::to_string(id)));
    if (box && box->isChecked()) ids.push_back(id);
  }
  return ids;
}

void show_split_preview(const std::shared_ptr<Wizard>& w, QLabel* warning) {
  auto* number = qobject_cast<QLineEdit*>(w->form.widget("household_no"));
  // The suggested number is written only into a blank field, so a number the user typed survives
  // later previews.
  if (number->text().trimmed().isEmpty()) {
    number->setText(qs(member_text(w->preview, "suggested_household_no")));
  }
  clear_rows(w->rows);
  for (const auto& candidate : w->preview.value("candidates", Json::array())) {
    auto* box = new QCheckBox(qs(split_candidate_text(candidate)), w->rows);
    box->setObjectName(qs("take_" + std::to_string(as_number(candidate.value("id", Json())))));
    box->setChecked(truthy(candidate.value("default_take", Json())));
    w->rows->layout()->addWidget(box);
  }
  // Shown only when the preview says the old head is among those leaving.
  warning->setVisible(truthy(w->preview.value("old_head_leaving", Json())));
}

void split_preview_of(const std::shared_ptr<Wizard>& w, QLabel* warning) {
  long long hid = w->hid, head = w->new_head();
  run_preview(
      w, [hid, head] { return split_preview(hid, head); },
      [w, warning] { show_split_preview(w, warning); });
}

// Unlike the head change, there is no refresh button: only a change of head asks for a new
// preview.
void build_split(const std::shared_ptr<Wizard>& w) {
  w->form =
      w->dialog->add_form({{"new_head", "选择新户户主*", Kind::choice, member_choices(w->members)},
                           {"household_no", "新户号（可改）"}});
  w->head_choice()->setCurrentIndex(static_cast<int>(default_member(w->members)));
  w->dialog->add_text("带走哪些人（默认勾选：本人+配偶+子女）", "take_caption");
  w->rows = add_rows(*w);
  QLabel* warning =
      w->dialog->add_text("注意：原户主在带走名单中，留下的人将自动指定新户主", "leaving_warning");
  warning->setStyleSheet(text_color_rule(kWarningColor));
  warning->hide();
  // A separate form, so the check sits below the leaving warning and not with the head and number
  // fields.
  RecordForm recalc =
      w->dialog->add_form({{"recalc_from_links", "分户后两边按绑定重算与户主关系", Kind::check}});
  recalc.write(Json{{"recalc_from_links", true}});

  QObject::connect(w->head_choice(), &QComboBox::currentIndexChanged, w->dialog,
                   [w, warning] { split_preview_of(w, warning); });

  QPushButton* confirm = w->dialog->add_primary_button("确认分户", "split_confirm");
  QObject::connect(confirm, &QPushButton::clicked, w->dialog, [w, warning, recalc, confirm] {
    long long head = w->new_head();
    if (head <= 0) {
      show_warning(w->dialog, "提示", "请选择新户主");
      return;
    }
    if (w->preview.is_null()) {
      show_warning(w->dialog, "提示", "请等待预览完成后再确认");
      return;
    }
    // take is what gets sent, and it is also what is counted in the checks and the question below.
    std::vector<long long> take = split_take_ids(ticked_ids(*w), head);
    // For example, with 3 living members and 3 taken, the split is refused, because at least one
    // member must stay in the old household.
    if (take.size() >= w->members.size()) {
      show_warning(w->dialog, "提示", "请至少留一人在原户");
      return;
    }
    if (!ask_yes_no(w->dialog, "确认分户",
                    qs("将带走 " + std::to_string(take.size()) +
                       " 人建立新户，原户保留其余成员。确定？"))) {
      return;
    }
    // expected_plan carries the previewed candidates' "relation" values, the plan the server
    // compares before splitting.
    Json body = {{"new_head_resident_id", head},
                 {"take_resident_ids", take},
                 {"household_no", trim(member_text(w->form.read(), "household_no"))},
                 {"recalc_from_links", truthy(recalc.read()["recalc_from_links"])},
                 {"expected_plan",
                  previewed_plan(w->preview.value("candidates", Json::array()), "relation")}};
    long long hid = w->hid;
    MainPage* owner = w->main;
    send_plan(
        w, confirm, [hid, body] { return split_household(hid, body); },
        [w, warning] { split_preview_of(w, warning); },
        [owner, w](const Json& answer) {
          long long made = as_number(answer.value("new_household_id", Json()));
          show_info(owner, "完成",
                    qs("已分户\n新户 #" + std::to_string(made) + "　户号 " +
                       member_text(answer, "household_no") + "\n户主：" +
                       member_text(answer, "head_name")));
          // Offered only when the server gave a positive id and the caller supplied new_household.
          if (made > 0 && w->new_household &&
              ask_yes_no(owner, "打开新户", "是否打开新户一户一档？")) {
            w->new_household(made);
          }
        });
  });
  split_preview_of(w, warning);
}

// Shows the dialog right away, so the "加载成员…" status is visible while the members load.
std::shared_ptr<Wizard> open_wizard(MainPage& main, QWidget* parent, long long hid,
                                    const QString& title, const QString& size, const char* name) {
  auto w = std::make_shared<Wizard>();
  w->main = &main;
  w->hid = hid;
  w->dialog = _dialog_shell(parent, title, size);
  w->dialog->setObjectName(name);
  w->dialog->show();
  return w;
}

}  // namespace

void change_head_dialog(MainPage& main, QWidget* parent, long long hid,
                        std::function<void()> after) {
  auto w = open_wizard(main, parent, hid, "户主变更向导", "560x620", "head_change_wizard");
  w->after = std::move(after);
  // A single living member is enough to become the head.
  load_members(w, 1, "本户无在世成员，无法变更户主", [w] { build_head_change(w); });
}

void split_household_dialog(MainPage& main, QWidget* parent, long long hid,
                            std::function<void()> after,
                            std::function<void(long long)> new_household) {
  auto w = open_wizard(main, parent, hid, "分户向导", "580x680", "split_wizard");
  w->after = std::move(after);
  w->new_household = std::move(new_household);
  // A split needs at least one member to leave and one to stay.
  load_members(w, 2, "本户在世成员不足 2 人，无法分户", [w] { build_split(w); });
}

}  // namespace orvel::client
