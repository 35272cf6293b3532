/*
 * Opens one household's dossier window and fills it from two server calls. open_dossier creates a
 * Dossier that every callback shares through a shared_ptr, shows the window with a loading line,
 * and starts load. fill builds the content from the lighter dossier call; the visit, attachment
 * and change history comes from a second call. Each action that changes the household ends in
 * reopen, which closes the window and opens a new one for the same household and focus member.
 */
#include "client/gui/dossier/dossier_window.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "client/core/calls/dossier.h"
#include "client/core/calls/households.h"
#include "client/core/dossier/dossier_text.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/dossier/attachment_actions.h"
#include "client/gui/dossier/history_area.h"
#include "client/gui/dossier/person_grid.h"
#include "client/gui/dossier/visit_dialog.h"
#include "client/gui/dossier/window_frame.h"
#include "client/gui/forms/household_dialogs.h"
#include "client/gui/forms/household_wizards.h"
#include "client/gui/forms/resident_form.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Holds what load, fill, reopen and the button handlers share; status is optional so it can be
// built once the window exists.
struct Dossier {
  MainPage* main = nullptr;
  DialogShell* window = nullptr;
  long long hid = 0;
  long long focus = 0;
  std::optional<LoadingLine> status;
  QWidget* content = nullptr;
};

std::vector<Json> list_of(const Json& dossier, const char* key) {
  Json list = dossier.value(key, Json::array());
  // A missing key, or a value that is not an array, gives an empty list.
  return list.is_array() ? std::vector<Json>(list.begin(), list.end()) : std::vector<Json>{};
}

// The members with the focus member first.
std::vector<Json> focus_first(std::vector<Json> members, long long focus) {
  // stable_partition keeps the other members in their order, so ids [3, 7, 9] with focus 7 become
  // [7, 3, 9].
  std::stable_partition(members.begin(), members.end(), [focus](const Json& m) {
    return as_number(m.value("id", Json())) == focus;
  });
  return members;
}

void reopen(const std::shared_ptr<Dossier>& d) {
  MainPage* main = d->main;
  // The values are copied out before close, so opening again does not read d or the window after
  // it is closed.
  long long hid = d->hid, focus = d->focus;
  d->window->close();
  open_dossier(*main, hid, focus);
}

PersonGrid* member_grid(const std::shared_ptr<Dossier>& d, std::vector<Json> people,
                        const Json& household, bool deceased) {
  CardActions actions = member_actions(*d->main, d->window, [d] { reopen(d); });
  Json area = household.value("land_area", Json());
  long long focus = d->focus;
  return new PersonGrid(people.size(), [=](size_t i) {
    PersonCardSetup setup;
    setup.person = people[i];
    // Only a living member can be marked as the focus, and a focus of 0 marks nobody.
    setup.focus = !deceased && focus > 0 && as_number(people[i].value("id", Json())) == focus;
    setup.deceased = deceased;
    setup.area = area;
    return _make_person_card(setup, actions);
  });
}

void add_footer(const std::shared_ptr<Dossier>& d, const Json& household) {
  DialogShell* w = d->window;
  MainPage& main = *d->main;
  long long hid = d->hid;
  auto again = [d] { reopen(d); };
  // Users without write rights get only the close button.
  if (main.user().may_write) {
    auto button = [w](const QString& text, const char* name, std::function<void()> run) {
      QPushButton* b = w->add_footer_button(text, name, "soft");
      QObject::connect(b, &QPushButton::clicked, w, std::move(run));
    };
    MainPage* m = &main;
    button("登记巡查", "dossier_visit", [=] { visit_dialog(*m, w, hid, 0, again); });
    button("户主变更", "dossier_head", [=] { change_head_dialog(*m, w, hid, again); });
    button("分户", "dossier_split", [=] {
      // The split dialog's second callback opens the dossier of the newly made household.
      split_household_dialog(*m, w, hid, again, [m](long long made) { open_dossier(*m, made); });
    });
    button("空挂/分离", "dossier_flags",
           [=] { edit_household_flags_dialog(*m, w, household, again); });
    button("户主耕地", "dossier_land",
           [=] { edit_household_land_dialog(*m, w, household, again); });
    button("设小组", "dossier_group", [=] { set_household_group_dialog(*m, w, household, again); });
    button("上传附件", "dossier_upload", [=] { upload_attachment_dialog(w, hid, again); });
    button("新增成员", "dossier_add_member", [=] {
      ResidentFormStart start;
      start.household_id = hid;
      start.after = again;
      _resident_form(*m, w, start);
    });
  }
  // at_right places close after the row's stretch, at the far end, however many buttons stand to
  // its left.
  QPushButton* close = w->add_footer_button("关闭", "dossier_close", "plain", true);
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
}

void fill(const std::shared_ptr<Dossier>& d, const Json& dossier) {
  // status is set in open_dossier before any load starts, so fill can always hide it.
  d->status->hide();
  const Json household = dossier.value("household", Json::object());
  auto members = focus_first(list_of(dossier, "members"), d->focus);
  auto deceased = list_of(dossier, "deceased_members");

  d->content = new QWidget;
  d->content->setObjectName("dossier_content");
  auto* layout = new QVBoxLayout(d->content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  add_section(layout, "户籍户");
  for (const auto& line : household_lines(household, members.size())) add_text_line(layout, line);
  add_section(layout, "房屋");
  for (const auto& line : house_lines(household, dossier.value("house", Json()))) {
    add_text_line(layout, line);
  }
  // The section title counts only living members; deceased members are counted in their own
  // section.
  add_section(layout, QString("家庭成员卡片（%1）").arg(members.size()));
  if (d->main->user().may_write) {
    auto* add = new QPushButton("＋ 新增成员");
    add->setObjectName("dossier_new_member");
    MainPage* m = d->main;
    long long hid = d->hid;
    QObject::connect(add, &QPushButton::clicked, d->window, [d, m, hid] {
      ResidentFormStart start;
      start.household_id = hid;
      start.after = [d] { reopen(d); };
      _resident_form(*m, d->window, start);
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
  }
  layout->addWidget(member_grid(d, members, household, false));
  if (!deceased.empty()) {
    add_section(layout, QString("已故（已移出本户 · %1）").arg(deceased.size()));
    layout->addWidget(member_grid(d, deceased, household, true));
  }
  const Json dibao = dossier.value("dibao", Json());
  // The welfare sections appear only when the dossier holds an object under that key.
  if (dibao.is_object()) {
    add_section(layout, "低保信息");
    for (const auto& line : dibao_lines(dibao)) add_text_line(layout, line);
  }
  const Json tekun = dossier.value("tekun", Json());
  if (tekun.is_object()) {
    add_section(layout, "特困信息");
    for (const auto& line : tekun_lines(tekun)) add_text_line(layout, line);
  }
  // The history area starts without extras; show_extras fills it when the second call returns.
  auto* history = new HistoryArea({.attachment_label = "附件",
                                   .visits = 15,
                                   .attachments = 0,
                                   .changes = 20,
                                   .dossier = true,
                                   .may_delete = d->main->user().may_write,
                                   .changed = [d] { reopen(d); }});
  layout->addWidget(history);
  // Index 1 places the content directly after the body's first item.
  d->window->body()->insertWidget(1, d->content);
  add_footer(d, household);

  // The history comes later, so that a household with a long past opens at once.
  long long hid = d->hid;
  run_task(
      history, [hid] { return dossier_extras(hid); },
      [history](const Json& extras) { history->show_extras(extras); },
      [history](const std::string&) { history->show_extras(Json::object()); });
}

void load(const std::shared_ptr<Dossier>& d) {
  long long hid = d->hid;
  run_task(
      d->window, [hid] { return household_dossier_lite(hid); },
      [d](const Json& dossier) { fill(d, dossier); },
      [d](const std::string& text) {
        // The loading line shows the failure; the callback it was given in open_dossier runs load
        // again.
        d->status->failed(text);
        show_error(d->window, "错误", qs(text));
      });
}

}  // namespace

void open_dossier(MainPage& main, long long hid, long long focus_rid) {
  auto d = std::make_shared<Dossier>();
  d->main = &main;
  d->hid = hid;
  d->focus = focus_rid;
  d->window = big_window(main, "一户一档", "dossier_window");
  // That callback holds d, which keeps the shared state alive for as long as the loading line
  // keeps the callback.
  d->status.emplace(d->window, [d] { load(d); });
  d->window->show();
  load(d);
}

}  // namespace orvel::client
