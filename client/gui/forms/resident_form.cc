/*
 * Builds the resident form used both for a new resident and for editing one, plus the edit entry
 * point that fetches a resident into it. The form's state lives in a ResidentForm held by
 * shared_ptr. Every signal lambda and worker callback captures that pointer, so the state outlives
 * _resident_form for as long as the dialog's connections and tasks need it. _resident_form lays
 * out the fields, wires the identity number and the party controls, and fills the starting values.
 * It then fetches the party branches, whose arrival selects the edited record's branch again.
 * Saving checks the entries through resident_save, checks the identity number for duplicates on a
 * worker, and then creates or updates the resident.
 */
#include "client/gui/forms/resident_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "client/core/calls/residents.h"
#include "client/core/calls/special_registers.h"
#include "client/core/colors.h"
#include "client/core/forms/resident_save.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"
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

// The party fields shown and hidden together with the member check box. show_party_block narrows
// party_branch further by status.
const char* const kPartyBlock[] = {"party_status", "party_branch",     "party_join_date",
                                   "party_duty",   "party_introducer", "party_address"};

// The relation choices: the list, with an edited record's own relation first when the list
// does not hold it.
QStringList relation_choices(const std::string& own) {
  QStringList choices;
  for (const auto& relation : HEAD_RELATION_OPTIONS) choices << qs(relation);
  // Without this, an edited relation missing from the options would have no entry for fill to
  // select. A non-editable combo box ignores setCurrentText for text it does not hold, so the
  // relation is put at the front.
  if (!own.empty() && !choices.contains(qs(own))) choices.prepend(qs(own));
  return choices;
}

std::vector<FormField> resident_fields(const std::string& relation) {
  // insert_label_after looks up "gender" and insert_heading_before looks up "is_veteran" by key,
  // so both keys must stay in this list.
  return {
      {"name", "姓名*"},
      {"id_card", "身份证（填完自动识别性别、年龄）"},
      {"phone", "手机"},
      {"ethnicity", "民族"},
      {"education", "学历(小学/初中/高中/中专/大专/本科等)"},
      {"identity_info", "身份信息(农民/工人/学生/干部等)"},
      {"work_info", "务工信息(本地务农/外出务工地点等)"},
      {"household_id", "户籍户ID(可空)"},
      {"remark", "备注"},
      {"gender", "性别 / 年龄（由身份证自动获得）", Kind::choice, {"男", "女", "未知"}},
      {"relation", "与户主关系", Kind::choice, relation_choices(relation)},
      {"is_veteran", "军人", Kind::check},
      {"veteran_service_status", "军人类型", Kind::choice, {"退役军人", "现役军人"}},
      {"veteran_enlist_date", "入伍时间", Kind::date},
      {"veteran_discharge_date", "退伍时间", Kind::date},
      {"veteran_military_type", "军种类别"},
      {"veteran_rank_title", "军衔职务"},
      {"veteran_disability_level", "伤残等级"},
      {"veteran_merit_info", "立功信息"},
      {"veteran_address", "地址"},
      {"is_party_member", "党员/积极分子", Kind::check},
      {"party_status", "状态*", Kind::choice, {"正式党员", "预备党员", "入党积极分子"}},
      {.key = "party_branch",
       .label = "党支部",
       .kind = Kind::choice,
       .choices = {kNoBranch},
       .editable = true},
      {"party_join_date", "入党日期", Kind::date},
      {"party_duty", "党内职务"},
      {"party_introducer", "介绍人"},
      {"party_address", "地址"},
      {"is_disabled", "残疾人", Kind::check},
      {"disability_type", "残疾类别"},
      {"disability_level", "残疾等级(一级/二级有护理与生活补贴)"},
      {"disability_certificate_no", "残疾证号"},
      {"disability_nursing_amount", "护理补贴(元/月)"},
      {"disability_living_amount", "生活补贴(元/月)"},
      {"disability_address", "地址"},
  };
}

// The open form: its widgets, the fetched branches and what the identity number last gave.
struct ResidentForm {
  MainPage* main = nullptr;
  DialogShell* dialog = nullptr;
  RecordForm form;
  QLabel* age = nullptr;
  QPushButton* save = nullptr;
  // A copy of the caller's start. _resident_form forces its values to an object.
  ResidentFormStart start;
  // Empty until load_branches succeeds. Both choose_branch and resident_save read it.
  Json branches = Json::array();

  QComboBox* choice(const char* key) const { return qobject_cast<QComboBox*>(form.widget(key)); }
  QLineEdit* entry(const char* key) const { return qobject_cast<QLineEdit*>(form.widget(key)); }
};

QLabel* insert_label_after(const ResidentForm& f, const char* key, const QString& text) {
  auto* label = new QLabel(text);
  QVBoxLayout* body = f.dialog->body();
  // The label goes right after the key's widget in the dialog body, so that widget must sit
  // directly in the body layout.
  body->insertWidget(body->indexOf(f.form.widget(key)) + 1, label);
  return label;
}

void insert_heading_before(const ResidentForm& f, const char* key, const QString& text) {
  auto* heading = new QLabel(text);
  heading->setObjectName("specials_heading");
  heading->setFont(ui_font(12, true));
  heading->setStyleSheet(text_color_rule(colors().accent));
  QVBoxLayout* body = f.dialog->body();
  // There is no +1 here, so the heading lands just above the key's widget.
  body->insertWidget(body->indexOf(f.form.widget(key)), heading);
}

// The identity number read as it stands: a valid one sets the gender and shows age and birth.
void read_number(const ResidentForm& f) {
  IdReading reading = read_id_number(ss(f.entry("id_card")->text()));
  f.age->setText(qs(reading.age_line));
  // An invalid or partial number still shows its age line, but in the muted colour, and it leaves
  // the gender as it was.
  f.age->setStyleSheet(text_color_rule(reading.valid ? colors().ink : colors().muted));
  if (reading.valid) f.choice("gender")->setCurrentText(qs(reading.gender));
}

// The party block shows only for a member; the branch only for the two member statuses.
void show_party_block(const ResidentForm& f) {
  bool member = qobject_cast<QCheckBox*>(f.form.widget("is_party_member"))->isChecked();
  for (const char* key : kPartyBlock) f.form.set_visible(key, member);
  QString status = f.choice("party_status")->currentText();
  // Example: with the member box checked and status "入党积极分子", the other five party fields show but
  // the branch is hidden. Unchecking the box hides all six, whatever the status.
  f.form.set_visible("party_branch", member && (status == "正式党员" || status == "预备党员"));
}

// The branch of the edited record among the fetched ones: by id, else by name, else the name
// as typed.
void choose_branch(const ResidentForm& f) {
  QComboBox* box = f.choice("party_branch");
  long long id = as_number(f.start.values.value("party_branch_id", Json()));
  std::string name = member_text(f.start.values, "party_branch");
  for (const auto& branch : f.branches) {
    // A fetched branch whose id equals party_branch_id replaces the stored name with its own. With
    // no branches fetched yet, as when fill calls this, the stored name stands.
    if (id > 0 && as_number(branch.value("id", Json())) == id) name = member_text(branch, "name");
  }
  if (name.empty()) return;
  int index = box->findText(qs(name));
  if (index >= 0) {
    box->setCurrentIndex(index);
  } else {
    // A name not in the list, such as a typed one or a branch the fetch did not return, still
    // shows as text because the box is editable.
    box->setEditText(qs(name));
  }
}

void load_branches(const std::shared_ptr<ResidentForm>& f) {
  run_task(
      f->dialog, [] { return party_branches(); },
      [f](Json& branches) {
        f->branches = branches;
        QComboBox* box = f->choice("party_branch");
        // The edit text is saved before addItem and written back afterwards. choose_branch then
        // runs again, now with the fetched list, and may replace that text with the record's
        // branch.
        QString typed = box->currentText();
        for (const auto& branch : branches) box->addItem(qs(member_text(branch, "name")));
        box->setEditText(typed);
        choose_branch(*f);
      },
      // Without the list only "（请选择党支部）" and a typed name remain.
      [](const std::string&) {});
}

void fill(const ResidentForm& f) {
  const ResidentFormStart& start = f.start;
  if (start.edit_id > 0) {
    f.form.write(start.values);
    std::string gender = member_text(start.values, "gender");
    // Any stored gender other than 男 or 女, an empty one included, shows as 未知.
    if (gender != "男" && gender != "女") f.choice("gender")->setCurrentText("未知");
    std::string status = member_text(start.values, "party_status");
    // A stored status that is not among the three choices shows as 正式党员.
    if (f.choice("party_status")->findText(qs(status)) < 0) {
      f.choice("party_status")->setCurrentText("正式党员");
    }
    choose_branch(f);
  } else {
    f.choice("gender")->setCurrentText("未知");
    if (start.household_id > 0) {
      f.entry("household_id")->setText(QString::number(start.household_id));
      // Ethnicity defaults to 汉族 only for a new member of a given household.
      f.entry("ethnicity")->setText("汉族");
    }
  }
  std::string relation = member_text(start.values, "relation");
  // Example: editing a record that has no relation, with household_id 0, gives "户主". A new member
  // of household 7 gives "家属".
  if (relation.empty()) relation = start.household_id > 0 ? "家属" : "户主";
  f.choice("relation")->setCurrentText(qs(relation));
  // Called by hand because writing the values does not emit textEdited. show_party_block likewise
  // brings the party fields in line with the written values.
  read_number(f);
  show_party_block(f);
}

void save(const std::shared_ptr<ResidentForm>& f) {
  ResidentSave entered =
      resident_save(f->form.read(), f->branches, member_text(f->start.values, "birth_date"));
  if (!entered.refusal.empty()) {
    show_error(f->dialog, "失败", qs(entered.refusal));
    // refused_field names the field resident_save blamed, so the cursor lands on it.
    f->form.focus(entered.refused_field);
    return;
  }
  f->save->setEnabled(false);
  // Only the failure handler restores the text and the enabled state, because success closes the
  // dialog.
  f->save->setText("保存中…");
  long long id = f->start.edit_id;
  run_task(
      f->dialog,
      [id, body = entered.body] {
        // The duplicate check runs only when the identity number is non-empty, and it passes the
        // edited id along.
        std::string number = json_text(body["id_card"]);
        if (!number.empty()) {
          Json check = check_id_card(number, id);
          if (truthy(check.value("exists", Json()))) {
            const Json items = check.value("items", Json::array());
            const Json first = items.empty() ? Json::object() : items[0];
            // The throw stops the work before any update or create is sent. The message names the
            // first match listed, by id and name.
            throw std::runtime_error("身份证号已存在：#" +
                                     std::to_string(as_number(first.value("id", Json()))) + " " +
                                     member_text(first, "name"));
          }
        }
        if (id > 0) {
          update_resident(id, body);
        } else {
          create_resident(body);
        }
      },
      [f] {
        MainPage& main = *f->main;
        // The dialog closes before the reloads. They cover the residents list and the three
        // registers whose fields this form holds.
        f->dialog->accept();
        reload_lists(main, {"residents", "veterans", "party_members", "disabled_persons"});
        show_info(&main, "完成", "已保存");
        if (f->start.after) f->start.after();
      },
      [f](const std::string& text) {
        f->save->setEnabled(true);
        f->save->setText("保存");
        show_error(f->dialog, "失败", qs(text));
      });
}

}  // namespace

void _resident_form(MainPage& main, QWidget* parent, const ResidentFormStart& start) {
  auto f = std::make_shared<ResidentForm>();
  f->main = &main;
  f->start = start;
  // Forced to an object so that the later member_text and value lookups on it always read an
  // object.
  if (!f->start.values.is_object()) f->start.values = Json::object();
  bool editing = start.edit_id > 0;
  f->dialog = _dialog_shell(parent, editing ? "编辑居民" : "新增居民", "520x780");
  f->dialog->setObjectName("resident_form");
  f->form = f->dialog->add_form(resident_fields(member_text(start.values, "relation")));
  f->age = insert_label_after(*f, "gender", "年龄：—");
  f->age->setObjectName("age_line");
  insert_heading_before(*f, "is_veteran", "专项身份（在户籍信息中勾选）");

  QLineEdit* number = f->entry("id_card");
  // textEdited fires on each change the user types, and editingFinished on Enter or on leaving the
  // entry. Neither fires for setText, which is why fill calls read_number itself.
  QObject::connect(number, &QLineEdit::textEdited, f->dialog, [f] { read_number(*f); });
  QObject::connect(number, &QLineEdit::editingFinished, f->dialog, [f] { read_number(*f); });
  QObject::connect(qobject_cast<QCheckBox*>(f->form.widget("is_party_member")), &QCheckBox::toggled,
                   f->dialog, [f] { show_party_block(*f); });
  QObject::connect(f->choice("party_status"), &QComboBox::currentTextChanged, f->dialog,
                   [f] { show_party_block(*f); });

  f->save = f->dialog->add_primary_button("保存", "resident_save");
  QObject::connect(f->save, &QPushButton::clicked, f->dialog, [f] { save(f); });
  // fill runs before load_branches, so choose_branch first works from the stored name alone and
  // runs again once the branches arrive.
  fill(*f);
  load_branches(f);
  f->form.focus("name");
  f->dialog->show();
}

void edit_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                          std::function<void()> after) {
  // A read-only account is stopped before any fetch starts.
  if (!main.user().may_write) {
    show_warning(parent, "提示", "只读账号无编辑权限");
    return;
  }
  MainPage* owner = &main;
  run_task(
      parent, [rid] { return get_resident(rid); },
      [owner, parent, rid, after](Json& answer) {
        Json item = answer.value("item", Json::object());
        ResidentFormStart start;
        start.edit_id = rid;
        start.after = after;
        // Missing item or specials members default to empty objects before resident_form_values
        // builds the form's values from them.
        start.values = resident_form_values(item, answer.value("specials", Json::object()));
        _resident_form(*owner, parent, start);
      },
      [parent](const std::string& text) { show_error(parent, "错误", qs(text)); });
}

}  // namespace orvel::client
