/*
 * Builds the account dialogs. For the new-account and binding dialogs, the cadre choices are read
 * on a worker first, and the dialog opens once they arrive. Each dialog checks what was typed with
 * the account_forms helpers, and a refusal shows an error while leaving the dialog open with its
 * fields as typed. Saving goes through save_from_dialog or run_change, which receive done. Index 0
 * of a cadre box counts as no cadre.
 */
#include "client/gui/admin/account_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <set>
#include <vector>

#include "client/core/admin/account_forms.h"
#include "client/core/calls/accounts.h"
#include "client/core/calls/teams.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_save.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;
using Choices = std::vector<CadreChoice>;

// The current cadres of every team, each once, less those bound to an account when
// unbound_only. A team whose list fails is left out.
Choices read_cadre_choices(bool unbound_only) {
  // Each team type is read separately, taking the first 200 current members. A team that fails is
  // skipped silently, so the choices can be partial without any error being shown.
  std::vector<std::vector<Json>> teams;
  for (const auto& type : CADRE_TEAM_TYPES) {
    try {
      teams.push_back(list_team_members({{"team_type", type},
                                         {"current_only", "true"},
                                         {"page", "1"},
                                         {"page_size", "200"},
                                         {"online", "true"}})
                          .items);
    } catch (const std::exception&) {
    }
  }
  // bound_cadre_ids is queried only when unbound_only is set; otherwise no cadre is excluded. It
  // runs on the worker, and if it throws, the whole read fails and with_cadre_choices shows the
  // error.
  return cadre_choices(teams, unbound_only ? bound_cadre_ids() : std::set<long long>{});
}

// Reads the cadre choices on a worker, then opens with them; a failure shows "错误".
void with_cadre_choices(QWidget* parent, bool unbound_only,
                        std::function<void(const Choices&)> open) {
  // The read runs on a worker. open then runs on the UI thread with the choices, and it is dropped
  // if parent has been destroyed by then.
  run_task(
      parent, [unbound_only] { return read_cadre_choices(unbound_only); }, std::move(open),
      [parent](const std::string& text) { show_error(parent, "错误", qs(text)); });
}

QStringList labels_of(const Choices& choices) {
  QStringList labels;
  for (const auto& choice : choices) labels << qs(choice.label);
  return labels;
}

// Sends body as the change of account id behind button.
void send_update(DialogShell* dialog, QPushButton* button, long long id, const Json& body,
                 const QString& done_text, Saved done) {
  // The answer of update_user is discarded; only success or failure reaches save_from_dialog.
  save_from_dialog(
      dialog, button, [id, body] { update_user(id, body); }, done_text, std::move(done));
}

std::string username_of(const Json& account) {
  return member_text(account, "username");
}

void new_account_dialog(QWidget* parent, const Choices& choices, Saved done) {
  DialogShell* dialog = _dialog_shell(parent, "新建账号", "520x660");
  dialog->setObjectName("new_account_dialog");
  dialog->setMinimumSize(480, 600);
  RecordForm form =
      dialog->add_form({{"username", "账号*"},
                        {"password", "密码*(至少6位)", Kind::password},
                        {"display_name", "显示名"},
                        {"role", "角色*", Kind::choice, {"管理员", "录入员", "只读"}}});
  // The role starts at 录入员.
  form.write(Json{{"role", "录入员"}});
  dialog->add_text("管理员：全部权限　录入员：可增删改　只读：仅查看", "role_hint");
  RecordForm cadre_form =
      dialog->add_form({{"committee_member_id", "绑定村干部", Kind::choice, labels_of(choices)}});
  // When at most one choice is listed, the hint asks for cadres to be registered first instead of
  // offering the binding.
  dialog->add_text(choices.size() <= 1
                       ? "请先在「村情管理」登记村委/驻村/理财/网格员，再在此绑定；未填显示名时自动"
                         "用干部姓名"
                       : "可选：关联村情管理中的村委/驻村/理财/网格员；未填显示名时自动用干部姓名",
                   "cadre_hint");
  RecordForm clerk_form =
      dialog->add_form({{"is_reimburse_clerk", "报账员（可见乡簿账本/报账）", Kind::check},
                        {"portal_pin", "二次密码*(报账员至少4位)", Kind::password}});
  auto* cadre_box = static_cast<QComboBox*>(cadre_form.widget("committee_member_id"));
  auto* display = static_cast<QLineEdit*>(form.widget("display_name"));
  // Picking a cadre fills the display name with that cadre's name, but only while the field is
  // blank; index 0 never fills it.
  QObject::connect(cadre_box, &QComboBox::currentIndexChanged, dialog, [=](int index) {
    if (index > 0 && display->text().trimmed().isEmpty()) {
      display->setText(qs(cadre_name_of(ss(cadre_box->currentText()))));
    }
  });
  QPushButton* create = dialog->add_primary_button("创建", "new_account_create");
  QObject::connect(create, &QPushButton::clicked, dialog, [=] {
    Json fields = form.read();
    fields.update(clerk_form.read());
    int index = cadre_box->currentIndex();
    // Index 0, or an index past the end of choices, sends cadre 0.
    long long cadre = index > 0 && index < static_cast<int>(choices.size()) ? choices[index].id : 0;
    // new_account checks the merged fields and the cadre. A non-empty refusal returns before
    // anything is sent.
    AccountSave save = new_account(fields, cadre);
    if (!save.refusal.empty()) {
      show_error(dialog, "失败", qs(save.refusal));
      return;
    }
    save_from_dialog(
        dialog, create, [body = save.body] { return create_user(body); }, {}, done);
  });
  dialog->exec();
}

void cadre_binding_dialog(QWidget* parent, const Json& account, Choices choices, Saved done) {
  // A bound cadre that is missing from the choices, for example one that is no longer current, is
  // appended so the box can still show it. Its label is cadre_label, else 干部#id: bound 17 with no
  // label gives 干部#17.
  long long bound = as_number(account.value("committee_member_id", Json()));
  if (bound > 0) {
    bool listed = false;
    for (const auto& choice : choices) listed = listed || choice.id == bound;
    if (!listed) {
      std::string label = member_text(account, "cadre_label");
      choices.push_back({bound, label.empty() ? "干部#" + std::to_string(bound) : label});
    }
  }
  DialogShell* dialog =
      _dialog_shell(parent, qs("绑定村干部 · " + username_of(account)), "480x280");
  dialog->setObjectName("cadre_binding_dialog");
  dialog->add_text("将账号关联到在任村干部（村委/驻村/理财/网格员）", "binding_intro");
  RecordForm form =
      dialog->add_form({{"committee_member_id", "村干部", Kind::choice, labels_of(choices)}});
  auto* box = static_cast<QComboBox*>(form.widget("committee_member_id"));
  // Selects the bound cadre. When none matches, or the account is unbound, the box keeps its
  // initial index.
  for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
    if (bound > 0 && choices[i].id == bound) box->setCurrentIndex(i);
  }
  QPushButton* save = dialog->add_primary_button("保存", "binding_save");
  long long id = as_number(account.value("id", Json()));
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    int index = box->currentIndex();
    // Index 0 sends null for committee_member_id.
    Json cadre = index > 0 ? Json(choices[index].id) : Json();
    send_update(dialog, save, id, Json{{"committee_member_id", cadre}}, "绑定已保存", done);
  });
  dialog->exec();
}

}  // namespace

void open_new_account_dialog(QWidget* parent, Saved done) {
  // A new account is offered only cadres that are not yet bound; the binding dialog reads every
  // cadre.
  with_cadre_choices(parent, true, [parent, done](const Choices& choices) {
    new_account_dialog(parent, choices, done);
  });
}

void open_cadre_binding_dialog(QWidget* parent, const Json& account, Saved done) {
  with_cadre_choices(parent, false, [parent, account, done](const Choices& choices) {
    cadre_binding_dialog(parent, account, choices, done);
  });
}

void open_clerk_rights_dialog(QWidget* parent, const Json& account, Saved done) {
  DialogShell* dialog = _dialog_shell(parent, qs("报账权限 · " + username_of(account)), "460x320");
  dialog->setObjectName("clerk_rights_dialog");
  // has_pin is read once, when the dialog opens, and is passed to clerk_rights together with the
  // typed PIN.
  bool has_pin = truthy(account.value("has_portal_pin", Json()));
  RecordForm check = dialog->add_form(
      {{"is_reimburse_clerk", "设为报账员（可进乡簿账本 / 村账报账）", Kind::check}});
  check.write(Json{{"is_reimburse_clerk", truthy(account.value("is_reimburse_clerk", Json()))}});
  dialog->add_text(has_pin ? "已设置二次密码" : "尚未设置二次密码", "pin_state");
  if (member_text(account, "role") == "admin") {
    dialog->add_text("管理员也可关闭报账员；关闭后账号管理里仍可再打开。", "admin_hint");
  }
  RecordForm pin_form =
      dialog->add_form({{"portal_pin", "设置/重置二次密码(至少4位，留空不改)", Kind::password}});
  QPushButton* save = dialog->add_primary_button("保存", "clerk_save");
  long long id = as_number(account.value("id", Json()));
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    AccountSave rights = clerk_rights(check.read()["is_reimburse_clerk"].get<bool>(),
                                      pin_form.read()["portal_pin"].get<std::string>(), has_pin);
    if (!rights.refusal.empty()) {
      show_error(dialog, "失败", qs(rights.refusal));
      return;
    }
    send_update(dialog, save, id, rights.body, "报账权限已保存", done);
  });
  dialog->exec();
}

void toggle_account(QWidget* parent, const Json& account, Saved done) {
  long long id = as_number(account.value("id", Json()));
  // Sends at once, with no dialog: status_toggle builds the body from the account as it was
  // listed, and run_change sends it.
  run_change(
      parent, [id, body = status_toggle(account)] { update_user(id, body); }, done);
}

void open_password_reset_dialog(QWidget* parent, const Json& account, Saved done) {
  DialogShell* dialog = _dialog_shell(parent, qs("重置密码 · " + username_of(account)), "420x260");
  dialog->setObjectName("password_reset_dialog");
  RecordForm form = dialog->add_form({{"password", "新密码(至少6位)", Kind::password}});
  QPushButton* save = dialog->add_primary_button("确定", "password_reset_save");
  long long id = as_number(account.value("id", Json()));
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    // password_reset checks the typed password before anything is sent.
    AccountSave reset = password_reset(form.read()["password"].get<std::string>());
    if (!reset.refusal.empty()) {
      show_error(dialog, "失败", qs(reset.refusal));
      return;
    }
    send_update(dialog, save, id, reset.body, "密码已重置", done);
  });
  dialog->exec();
}

}  // namespace orvel::client
