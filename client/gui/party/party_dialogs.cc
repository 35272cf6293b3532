/*
 * Provides party dialogs: forms for branches, status conversion, member edits and awards, plus
 * confirm-and-delete actions for branches, members and awards. Each form fills a RecordForm, and
 * its save button passes the fields read to a party_forms checker that returns a body or a
 * refusal. save_unless_refused or save_from_dialog then runs the server call, with done passed to
 * the save. Deletions ask first through confirm_then, then run the call through run_change.
 */
#include "client/gui/party/party_dialogs.h"

#include <QComboBox>
#include <QDate>
#include <QPushButton>

#include "client/core/calls/party.h"
#include "client/core/json_text.h"
#include "client/core/party/party_forms.h"
#include "client/gui/dialog_save.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

QStringList statuses() {
  QStringList list;
  for (const auto& status : PARTY_STATUSES) list << qs(status);
  return list;
}

// Asks question; then runs work and done.
template <typename Work>
void confirm_then(QWidget* parent, const QString& title, const QString& question, Work work,
                  PartySaved done) {
  // If the answer is no, nothing is sent and done does not run.
  if (ask_yes_no(parent, title, question)) run_change(parent, std::move(work), std::move(done));
}

long long id_of(const Json& record) {
  return as_number(record.value("id", Json()));
}

}  // namespace

void open_branch_form(QWidget* parent, const Json& branch, PartySaved done) {
  // A non-object branch, such as null, opens an empty form. With id 0 the save creates a branch
  // instead of updating one.
  bool editing = branch.is_object();
  DialogShell* dialog = _dialog_shell(parent, editing ? "编辑党支部" : "新增党支部", "460x420");
  dialog->setObjectName("branch_form");
  RecordForm form = dialog->add_form({{"name", "支部名称"},
                                      {"code", "编号"},
                                      {"secretary_name", "书记"},
                                      {"phone", "电话"},
                                      {"address", "地址"},
                                      {"remark", "备注"}});
  if (editing) form.write(branch);
  QPushButton* save = dialog->add_primary_button("保存", "branch_save");
  long long id = editing ? id_of(branch) : 0;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    PartySave checked = branch_save(form.read());
    save_unless_refused(
        dialog, save, checked.refusal,
        [id, body = checked.body] {
          // A positive id updates the branch; otherwise a new branch is created.
          if (id > 0) {
            update_party_branch(id, body);
          } else {
            create_party_branch(body);
          }
        },
        {}, done);
  });
  dialog->exec();
}

void delete_branch(QWidget* parent, const Json& branch, PartySaved done) {
  long long id = id_of(branch);
  confirm_then(
      parent, "确认", qs("删除党支部「" + member_text(branch, "name") + "」？"),
      [id] { delete_party_branch(id); }, done);
}

void open_convert_dialog(QWidget* parent, const Json& record, PartySaved done) {
  std::string name = member_text(record, "name");
  DialogShell* dialog = _dialog_shell(parent, qs("转换状态 · " + name), "420x280");
  dialog->setObjectName("convert_dialog");
  dialog->add_text(qs("当前：" + member_text(record, "party_status")), "convert_current");
  RecordForm form = dialog->add_form(
      {{"party_status", "转为", Kind::choice, {"入党积极分子", "预备党员", "正式党员"}}});
  QPushButton* save = dialog->add_primary_button("确认转换", "convert_save");
  long long id = id_of(record);
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // The body is built at click time from the record passed in and the chosen status.
    std::string status = form.read()["party_status"].get<std::string>();
    save_from_dialog(
        dialog, save,
        [id, body = converted_member(record, status)] { update_party_member(id, body); },
        qs("已转为「" + status + "」"), done);
  });
  dialog->exec();
}

void open_party_edit_dialog(QWidget* parent, const Json& record, const std::vector<Json>& branches,
                            long long selected_branch, PartySaved done) {
  std::vector<BranchChoice> choices = branch_choices(branches);
  QStringList labels;
  for (const auto& choice : choices) labels << qs(choice.label);
  DialogShell* dialog =
      _dialog_shell(parent, qs("编辑 · " + member_text(record, "name")), "520x520");
  dialog->setObjectName("party_edit_dialog");
  RecordForm form = dialog->add_form(
      {{"party_branch_id", "党支部", Kind::choice, labels},
       {"party_status", "状态(正式党员/预备党员/入党积极分子)", Kind::choice, statuses()},
       {"join_date", "入党日期(YYYY-MM-DD)", Kind::date},
       {"duty", "党内职务"},
       {"introducer", "介绍人"},
       {"address", "地址"},
       {"remark", "备注"}});
  // The raw branch id is removed so form.write does not set the branch box from it. The loop below
  // selects the entry instead.
  Json shown = record;
  shown.erase("party_branch_id");
  form.write(shown);
  auto* box = static_cast<QComboBox*>(form.widget("party_branch_id"));
  long long own = as_number(record.value("party_branch_id", Json()));
  std::string own_name = member_text(record, "party_branch");
  // With a positive own id the match is by id, otherwise by branch name. With neither,
  // selected_branch is preselected. For example, own 0, an empty name and selected_branch 7 select
  // the entry whose id is 7.
  for (int i = 1; i < static_cast<int>(choices.size()); ++i) {
    bool mine = own > 0 ? choices[i].id == own : choices[i].label == own_name;
    if (mine || (own <= 0 && own_name.empty() && choices[i].id == selected_branch)) {
      box->setCurrentIndex(i);
    }
  }
  QPushButton* save = dialog->add_primary_button("保存", "party_edit_save");
  long long id = id_of(record);
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // The chosen BranchChoice is passed by index together with the original record and the fields
    // read.
    PartySave checked = edited_party_member(record, form.read(), choices[box->currentIndex()]);
    save_unless_refused(
        dialog, save, checked.refusal, [id, body = checked.body] { update_party_member(id, body); },
        {}, done);
  });
  dialog->exec();
}

void delete_party_record(QWidget* parent, const Json& record, PartySaved done) {
  long long id = id_of(record);
  confirm_then(
      parent, "确认", qs("删除「" + member_text(record, "name") + "」的党员档案？"),
      [id] { delete_party_member(id); }, done);
}

void open_award_form(QWidget* parent, const Json& member, PartySaved done) {
  DialogShell* dialog = _dialog_shell(parent, "优秀党员评选", "480x480");
  dialog->setObjectName("award_form");
  RecordForm form = dialog->add_form({{"name", "姓名"},
                                      {"id_card", "身份证"},
                                      {"party_branch", "党支部"},
                                      {"award_year", "评选年度"},
                                      {"award_title", "荣誉称号"},
                                      {"award_level", "表彰层级(村/镇/县)"},
                                      {"award_date", "表彰日期", Kind::date},
                                      {"remark", "备注"}});
  // The year is read once when the dialog opens, and the same value prefills the form and goes to
  // award_save.
  int this_year = QDate::currentDate().year();
  form.write(Json{{"award_year", std::to_string(this_year)}, {"award_title", "优秀党员"}});
  // A member object overwrites the name, ID card and branch fields; without one, they stay empty
  // for typing.
  if (member.is_object()) {
    form.write(Json{{"name", member_text(member, "name")},
                    {"id_card", member_text(member, "id_card")},
                    {"party_branch", member_text(member, "party_branch")}});
  }
  QPushButton* save = dialog->add_primary_button("保存", "award_save");
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // A non-object member is passed as a null pointer.
    PartySave checked = award_save(form.read(), member.is_object() ? &member : nullptr, this_year);
    save_unless_refused(
        dialog, save, checked.refusal, [body = checked.body] { create_party_award(body); }, {},
        done);
  });
  dialog->exec();
}

void delete_award(QWidget* parent, const Json& award, PartySaved done) {
  long long id = id_of(award);
  confirm_then(
      parent, "确认", qs("删除「" + member_text(award, "name") + "」的优秀评选记录？"),
      [id] { delete_party_award(id); }, done);
}

}  // namespace orvel::client
