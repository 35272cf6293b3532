/*
 * Builds the dialogs that add, edit, toggle and delete cadre team members from the team's
 * TeamInfo. Grid teams first read every grid through with_grids so the form can offer a grid box;
 * stationed cadres are added by name instead of by picking a resident. The add and edit dialogs
 * turn what was read into a MemberSave through the team_forms builders and give its refusal and
 * body to save_unless_refused. The toggle and delete ask first, then call run_change; in each case
 * done runs after a saved change.
 */
#include "client/gui/party/team_dialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <optional>
#include <vector>

#include "client/core/calls/residents.h"
#include "client/core/calls/teams.h"
#include "client/core/forms/register_pick.h"
#include "client/core/json_text.h"
#include "client/core/teams/team_forms.h"
#include "client/core/worker.h"
#include "client/gui/dialog_save.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/search_list.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;
using Grids = std::vector<GridChoice>;

QStringList texts(const std::vector<std::string>& values) {
  QStringList list;
  for (const auto& value : values) list << qs(value);
  return list;
}

QStringList grid_labels(const Grids& grids) {
  QStringList labels;
  for (const auto& grid : grids) labels << qs(grid.label);
  return labels;
}

// Gives nullopt when the form has no grid box, when nothing valid is selected, or when the chosen
// entry itself carries no id.
std::optional<long long> chosen_grid(const RecordForm& form, const Grids& grids) {
  auto* box = static_cast<QComboBox*>(form.widget("grid_id"));
  if (!box) return std::nullopt;
  int index = box->currentIndex();
  return index >= 0 && index < static_cast<int>(grids.size()) ? grids[index].id : std::nullopt;
}

// The fields after the role: duty, the grid of a grid worker, the terms, address and remark.
std::vector<FormField> duty_fields(const TeamInfo& team, const Grids& grids) {
  std::vector<FormField> fields = {
      {"role_title", "职务*", Kind::choice, texts(team.roles), 420, true},
      {"duty_desc", "分管分工"}};
  // Only grid teams get the grid field, so field positions after the role differ between team
  // types.
  if (team.type == "grid")
    fields.push_back({"grid_id", "负责网格", Kind::choice, grid_labels(grids)});
  fields.push_back({"term_start", "任期起(YYYY-MM-DD)", Kind::date});
  fields.push_back({"term_end", "任期止(YYYY-MM-DD)", Kind::date});
  return fields;
}

// Reads every grid on a worker when the team needs them, then opens; a failure gives only
// "（不挂网格）".
void with_grids(QWidget* parent, const TeamInfo& team,
                std::function<void(const std::vector<Json>&)> open) {
  // Other teams open at once with no grids and no server read.
  if (team.type != "grid") {
    open({});
    return;
  }
  run_task(
      parent,
      [] {
        // A failed read is caught inside the task, so open still runs, with no grids; the task's
        // own error handler does nothing.
        try {
          return list_all_grids();
        } catch (const std::exception&) {
          return std::vector<Json>{};
        }
      },
      std::move(open), [](const std::string&) {});
}

void add_resident_member(QWidget* parent, const TeamInfo& team, const Grids& grids,
                         TeamSaved done) {
  DialogShell* dialog = _dialog_shell(parent, qs("添加" + team.title), "580x700");
  dialog->setObjectName("team_add_dialog");
  dialog->setMinimumSize(520, 600);
  auto picker = add_search_list(
      dialog,
      {.intro = team.type == "grid" ? "请先选择户籍居民，再填写职务、分管分工，并可挂到具体网格"
                                    : "请先选择户籍居民，再填写职务、分管分工与任期",
       .placeholder = "搜索居民后点查询",
       .header = "可选居民",
       .query_text = "查询居民",
       .name = "team_pick",
       .load = [](const Params& query) { return list_residents(query).items; },
       .line = resident_pick_line});
  std::vector<FormField> fields = duty_fields(team, grids);
  fields.push_back({"address", "地址"});
  fields.push_back({"remark", "备注"});
  RecordForm form = dialog->add_form(fields);
  form.write(Json{{"role_title", team.default_role}});
  QPushButton* confirm = dialog->add_primary_button("确定添加", "team_add_confirm");
  // Keeps the add button from being the dialog's default button.
  confirm->setDefault(false);
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    // With no resident picked, new_member gets a null pointer and the success text has an empty
    // name.
    const Json* resident = picker->selected();
    MemberSave save = new_member(team, resident, form.read(), chosen_grid(form, grids));
    std::string name = resident ? member_text(*resident, "name") : std::string();
    save_unless_refused(
        dialog, confirm, save.refusal, [body = save.body] { create_team_member(body); },
        qs("已添加：" + name), done);
  });
  dialog->exec();
}

void add_outside_cadre(QWidget* parent, TeamSaved done) {
  const TeamInfo& team = team_info("stationed");
  DialogShell* dialog = _dialog_shell(parent, "添加驻村干部", "520x520");
  dialog->setObjectName("team_add_dialog");
  dialog->setMinimumSize(480, 460);
  dialog->add_text("驻村干部一般非本村户籍，请直接填写姓名；职务可选辅警等。", "outside_intro");
  std::vector<FormField> fields = {{"name", "姓名*"},
                                   {"gender", "性别", Kind::choice, {"男", "女", "未知"}},
                                   {"phone", "手机（选填）"}};
  for (auto& field : duty_fields(team, {})) fields.push_back(field);
  fields.push_back({"address", "单位/住址（选填）"});
  fields.push_back({"remark", "备注"});
  RecordForm form = dialog->add_form(fields);
  // New outside cadres start with gender 未知 and the team's default role.
  form.write(Json{{"gender", "未知"}, {"role_title", team.default_role}});
  QPushButton* confirm = dialog->add_primary_button("确定添加", "team_add_confirm");
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    MemberSave save = new_outside_cadre(form.read());
    save_unless_refused(
        dialog, confirm, save.refusal, [body = save.body] { create_team_member(body); },
        qs("已添加驻村干部：" + member_text(save.body, "name")), done);
  });
  dialog->exec();
}

void edit_member(QWidget* parent, const TeamInfo& team, const Json& member, const Grids& grids,
                 TeamSaved done) {
  // Only stationed members that is_outside_cadre accepts get the name, gender and phone fields,
  // placed before the duty fields.
  bool outside = team.type == "stationed" && is_outside_cadre(member);
  bool larger = outside || team.type == "grid";
  DialogShell* dialog =
      _dialog_shell(parent, qs("编辑" + team.title + " · " + member_text(member, "name")),
                    larger ? "500x560" : "480x500");
  dialog->setObjectName("team_edit_dialog");
  dialog->setMinimumSize(440, 420);
  std::vector<FormField> fields;
  if (outside) {
    fields = {{"name", "姓名*"},
              {"gender", "性别", Kind::choice, {"男", "女", "未知"}},
              {"phone", "手机"}};
  }
  for (auto& field : duty_fields(team, grids)) fields.push_back(field);
  // The role field is fourth for an outsider (after name, gender and phone), else first; its label
  // drops the asterisk.
  fields[outside ? 3 : 0].label = "职务";
  fields.push_back({"address", "地址"});
  fields.push_back({"remark", "备注"});
  RecordForm form = dialog->add_form(fields);
  // The role box takes text of its own: a role outside the team's list stays as stored.
  Json shown = member;
  // grid_id is left out of the written values because the box lists labels; it is set below by
  // matching the member's grid id.
  shown.erase("grid_id");
  form.write(shown);
  if (auto* box = static_cast<QComboBox*>(form.widget("grid_id"))) {
    long long own = as_number(member.value("grid_id", Json()));
    for (int i = 0; i < static_cast<int>(grids.size()); ++i) {
      // No matching grid leaves the box at the index it already had.
      if (grids[i].id && *grids[i].id == own) box->setCurrentIndex(i);
    }
  }
  QPushButton* save_button = dialog->add_primary_button("确定保存", "team_edit_save");
  // Read once from the original record and captured for the update.
  long long id = as_number(member.value("id", Json()));
  QObject::connect(save_button, &QPushButton::clicked, dialog, [=] {
    MemberSave save = edited_member(team, member, form.read(), chosen_grid(form, grids));
    save_unless_refused(
        dialog, save_button, save.refusal, [id, body = save.body] { update_team_member(id, body); },
        "已保存", done);
  });
  dialog->exec();
}

}  // namespace

void open_add_member_dialog(QWidget* parent, const std::string& team_type, TeamSaved done) {
  const TeamInfo& team = team_info(team_type);
  // Stationed cadres are added by name, so no grids are read.
  if (team.type == "stationed") {
    add_outside_cadre(parent, done);
    return;
  }
  with_grids(parent, team, [parent, &team, done](const std::vector<Json>& grids) {
    add_resident_member(parent, team, grid_choices(grids), done);
  });
}

void open_edit_member_dialog(QWidget* parent, const std::string& team_type, const Json& member,
                             TeamSaved done) {
  const TeamInfo& team = team_info(team_type);
  // The edit builds its grid choices with grid_choices_with, given the member as well as the
  // grids.
  with_grids(parent, team, [parent, &team, member, done](const std::vector<Json>& grids) {
    edit_member(parent, team, member, grid_choices_with(grids, member), done);
  });
}

void toggle_member(QWidget* parent, const Json& member, TeamSaved done) {
  // A member in office is offered 卸任, any other 复任; toggled_member builds the body that flips the
  // state.
  std::string label = truthy(member.value("is_current", Json())) ? "卸任" : "复任";
  if (!ask_yes_no(parent, "确认",
                  qs("确定将「" + member_text(member, "name") + "」设为" + label + "？"))) {
    return;
  }
  long long id = as_number(member.value("id", Json()));
  run_change(
      parent, [id, body = toggled_member(member)] { update_team_member(id, body); }, done);
}

void delete_member(QWidget* parent, const std::string& team_type, const Json& member,
                   TeamSaved done) {
  const TeamInfo& team = team_info(team_type);
  if (!ask_yes_no(parent, "确认删除",
                  qs("确定删除" + team.title + "「" + member_text(member, "name") + "」？"))) {
    return;
  }
  long long id = as_number(member.value("id", Json()));
  run_change(
      parent, [id] { delete_team_member(id); }, done);
}

}  // namespace orvel::client
