/*
 * Builds the "新增户籍户" and "新增房屋" dialogs on a DialogShell. On each click the household form passes
 * what was read to household_save, which returns either a refusal that names a field or a body
 * plus the register rows that were ticked. save_household then runs on a worker: it checks the
 * number, creates the household, and joins each register row under the new id, collecting failures
 * instead of throwing. On success the dialog closes and the lists reload. A failure before the
 * household exists re-enables the button and leaves the dialog open with what was typed. The house
 * form trims each text and creates the house the same way.
 */
#include "client/gui/forms/household_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/text.h"
#include "client/core/calls/groups.h"
#include "client/core/calls/households.h"
#include "client/core/calls/houses.h"
#include "client/core/calls/special_registers.h"
#include "client/core/colors.h"
#include "client/core/forms/household_save.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/group_choice.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// The order here is the order on screen, and the "专项身份" heading is placed by finding the is_dibao
// widget, so the dibao_ and tekun_ fields must stay after that check. The group choice starts with
// only kNoGroup until fill_group_choices fills it.
std::vector<FormField> household_fields() {
  return {
      {"household_no", "户号"},
      {"head_name", "户主"},
      {"land_area", "户主耕地面积(亩)"},
      {"house_id", "房屋ID(可空)"},
      {"remark", "备注"},
      {.key = "group",
       .label = "所属村民小组",
       .kind = Kind::choice,
       .choices = {kNoGroup},
       .editable = true},
      {"is_dibao", "低保户", Kind::check},
      {"dibao_id_card", "身份证"},
      {"dibao_phone", "手机"},
      {"dibao_member_count", "保障人数"},
      {"dibao_category", "低保类别"},
      {"dibao_monthly_amount", "月保障金"},
      {"dibao_start_date", "开始日期", Kind::date},
      {"dibao_address", "地址"},
      {"is_tekun", "特困户", Kind::check},
      {"tekun_id_card", "身份证"},
      {"tekun_phone", "手机"},
      {"tekun_support_type", "供养方式(集中/分散)"},
      {"tekun_monthly_amount", "月救助金"},
      {"tekun_start_date", "开始日期", Kind::date},
      {"tekun_address", "地址"},
  };
}

// Any kind other than "dibao_households", an unknown one included, reads as "特困户".
const char* register_word(const std::string& kind) {
  return kind == "dibao_households" ? "低保户" : "特困户";
}

// What a save did: the new household, and the registers it could not join.
struct Saved {
  // Stays 0 until create_household returns.
  long long id = 0;
  std::vector<std::string> missed;
};

// Runs on the worker and may throw. A throw before create_household leaves nothing created and
// reaches the form's error callback as text. An empty household number skips the duplicate check
// entirely.
Saved save_household(const HouseholdSave& entered) {
  std::string number = json_text(entered.body["household_no"]);
  if (!number.empty()) {
    Json check = check_household_no(number);
    if (truthy(check.value("exists", Json()))) {
      const Json items = check.value("items", Json::array());
      // An "exists" answer with no items falls back to an empty object, so the refusal message can
      // still be built.
      const Json first = items.empty() ? Json::object() : items[0];
      throw std::runtime_error("户号已存在：#" +
                               std::to_string(as_number(first.value("id", Json()))) + " " +
                               member_text(first, "head_name"));
    }
  }
  Saved saved;
  saved.id = create_household(entered.body);
  // The household stands once created: a register that refuses its row is reported, never
  // taken for a failed save (a second save would register the household twice).
  for (auto [kind, row] : entered.registers) {
    row["household_id"] = saved.id;
    try {
      add_to_register(kind, row);
    } catch (const std::exception& e) {
      saved.missed.push_back(std::string(register_word(kind)) + "：" + failure_text(e));
    }
  }
  return saved;
}

}  // namespace

// Opens the empty form, then wires "保存" so that validation runs on the UI thread and the check and
// create calls run on a worker.
void _household_form(MainPage& main, QWidget* parent) {
  DialogShell* dialog = _dialog_shell(parent, "新增户籍户", "520x720");
  dialog->setObjectName("household_form");
  RecordForm form = dialog->add_form(household_fields());
  auto* heading = new QLabel("专项身份（在户籍户中勾选）");
  heading->setFont(ui_font(12, true));
  heading->setStyleSheet(text_color_rule(colors().accent));
  // Inserted at the index of the 低保户 check in the body layout, so the heading sits directly above
  // the allowance fields.
  dialog->body()->insertWidget(dialog->body()->indexOf(form.widget("is_dibao")), heading);
  fill_group_choices(qobject_cast<QComboBox*>(form.widget("group")), Json());

  QPushButton* save = dialog->add_primary_button("保存", "household_save");
  // A pointer is captured because the [=] lambda would otherwise copy the MainPage that main
  // refers to.
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    HouseholdSave entered = household_save(form.read());
    if (!entered.refusal.empty()) {
      show_error(dialog, "失败", qs(entered.refusal));
      form.focus(entered.refused_field);
      return;
    }
    // Disabled so a second click cannot create a second household while the worker runs. It is
    // re-enabled only on failure, since success closes the dialog.
    save->setEnabled(false);
    run_task(
        dialog, [entered] { return save_household(entered); },
        [dialog, owner](const Saved& saved) {
          dialog->accept();
          // The allowance lists reload as well, because the ticked registers may have gained rows
          // even on a partial save.
          reload_lists(*owner, {"households", "dibao_households", "tekun_households"});
          if (saved.missed.empty()) {
            show_info(owner, "完成", "已保存");
          } else {
            // The household already exists here, so the warning gives its id and lists each
            // register that refused, for adding by hand.
            show_warning(
                owner, "部分完成",
                qs("户籍户已保存（#" + std::to_string(saved.id) +
                   "），但以下专项登记未成功，请在对应名单中补登：\n" + join(saved.missed, "\n")));
          }
        },
        [dialog, save](const std::string& text) {
          save->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  form.focus("household_no");
  dialog->show();
}

// A plain form of five texts with no validation on the client side.
void _house_form(MainPage& main, QWidget* parent) {
  DialogShell* dialog = _dialog_shell(parent, "新增房屋", "480x460");
  dialog->setObjectName("house_form");
  RecordForm form = dialog->add_form({{"building", "楼栋"},
                                      {"unit", "单元"},
                                      {"room_no", "门牌"},
                                      {"address", "地址"},
                                      {"remark", "备注"}});
  QPushButton* save = dialog->add_primary_button("保存", "house_save");
  MainPage* owner = &main;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    Json body = Json::object();
    // Every value becomes trimmed text, so blank fields are sent as empty strings rather than left
    // out.
    for (const auto& [key, value] : entered.items()) body[key] = trim(json_text(value));
    save->setEnabled(false);
    run_task(
        dialog, [body] { create_house(body); },
        [dialog, owner] {
          dialog->accept();
          reload_lists(*owner, {"houses"});
        },
        [dialog, save](const std::string& text) {
          save->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  form.focus("building");
  dialog->show();
}

}  // namespace orvel::client
