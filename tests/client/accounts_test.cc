// The accounts dialogs against the real in-process server, logged in through the login screen:
// a new clerk account bound to a cadre, its password and PIN sent as typed (the server's
// refusal of a blank-edged password shown with the dialog kept), the cadre then offered to no
// other account, the account disabled and its login refused. Pictured into
// ORVEL_SCREENSHOT_DIR.

#include "client/core/calls/accounts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "client/core/json_text.h"
#include "client/gui/admin/account_dialogs.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "crypto/password_hash.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;

namespace {

constexpr const char* kPassword = "Acct#Pass123";
constexpr const char* kNewPassword = "Wang#Pass456";

QStringList choices_of(QWidget* dialog, const char* name) {
  QStringList texts;
  auto* box = find<QComboBox>(dialog, name);
  for (int i = 0; box && i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

std::optional<orvel::db::Row> account_named(const std::string& username) {
  auto conn = open_local_db();
  return conn->query_one("SELECT * FROM users WHERE username=%s", {username});
}

Json listed_account(const std::string& username) {
  for (const auto& account : list_users({}).items) {
    if (member_text(account, "username") == username) return account;
  }
  return Json();
}

}  // namespace

class AccountsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("warden", kPassword, "admin");
    local_insert(
        "INSERT INTO committee_members (name, role_title, team_type, is_current) VALUES (%s, %s, "
        "%s, 1)",
        {std::string("王书记"), std::string("村党组织书记"), std::string("committee")});
  }

  void a_clerk_bound_to_a_cadre_is_created_and_disabled() {
    auto app = login("warden", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);

    ModalScript script;
    script.then([](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("new_account_dialog"));
      QCOMPARE(choices_of(dialog, "role"), (QStringList{"管理员", "录入员", "只读"}));
      QCOMPARE(find<QComboBox>(dialog, "role")->currentText(), QString("录入员"));
      QCOMPARE(choices_of(dialog, "committee_member_id"),
               (QStringList{"（不绑定）", "村委·村党组织书记 王书记"}));
      type_into(dialog, "username", "wangsj");
      // Choosing the cadre names the account after him while no name is typed.
      find<QComboBox>(dialog, "committee_member_id")->setCurrentIndex(1);
      QCOMPARE(field_text(dialog, "display_name"), QString("王书记"));
      type_into(dialog, "password", QString(" ") + kNewPassword);
      find<QCheckBox>(dialog, "is_reimburse_clerk")->setChecked(true);
      type_into(dialog, "portal_pin", "246");
      save_screenshot(dialog, "new_account_dialog");
      click_later(find<QPushButton>(dialog, "new_account_create"));
    });
    script.answer_box();  // a clerk's PIN of three characters
    script.then([](QWidget* dialog) {
      type_into(dialog, "portal_pin", "2468");
      click_later(find<QPushButton>(dialog, "new_account_create"));
    });
    script.answer_box();  // the server refuses the blank-edged password: nothing was trimmed
    script.then([](QWidget* dialog) {
      QCOMPARE(field_text(dialog, "username"), QString("wangsj"));
      type_into(dialog, "password", kNewPassword);
      click_later(find<QPushButton>(dialog, "new_account_create"));
    });
    bool saved = false;
    open_new_account_dialog(main, [&] { saved = true; });
    QTRY_VERIFY(saved);
    QVERIFY(script.finished());
    QCOMPARE(script.seen(),
             (QStringList{"失败|报账员必须设置二次密码（至少4位）", "失败|密码首尾不能有空格"}));

    auto stored = account_named("wangsj");
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->text("display_name")), QString("王书记"));
    QCOMPARE(stored->integer("is_reimburse_clerk"), 1LL);
    QVERIFY(orvel::verify_password("2468", stored->text("portal_pin_hash")));
    QVERIFY(orvel::verify_password(kNewPassword, stored->text("password_hash")));
    Json account = listed_account("wangsj");
    QCOMPARE(QString::fromStdString(member_text(account, "cadre_label")),
             QString("村委·村党组织书记 王书记"));

    // The cadre is bound now: a second new account is not offered him.
    ModalScript second;
    second.then([](QWidget* dialog) {
      QCOMPARE(choices_of(dialog, "committee_member_id"), QStringList{"（不绑定）"});
      QVERIFY(find<QLabel>(dialog, "cadre_hint")->text().startsWith("请先在「村情管理」登记"));
      QTimer::singleShot(0, dialog, &QWidget::close);
    });
    open_new_account_dialog(main, {});
    QTRY_VERIFY(second.finished());

    bool toggled = false;
    toggle_account(main, account, [&] { toggled = true; });
    QTRY_VERIFY(toggled);
    QCOMPARE(account_named("wangsj")->integer("status"), 0LL);
    app.reset();

    auto refused = open_app();
    submit_login(*refused, "wangsj", kNewPassword);
    QTRY_VERIFY_WITH_TIMEOUT(!find<QLabel>(refused.get(), "login_hint")->text().isEmpty(), 15000);
    QCOMPARE(find<QLabel>(refused.get(), "login_hint")->text(), QString("账号或密码错误"));
    QVERIFY(main_of(*refused) == nullptr);
  }
};

ORVEL_QT_TEST(AccountsTest);
#include "accounts_test.moc"
