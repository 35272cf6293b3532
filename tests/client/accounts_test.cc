// The accounts page and the operation log against the real in-process server, logged in
// through the login screen: a new clerk account bound to a cadre, its password and PIN sent as
// typed (the server's refusal of a blank-edged password shown with the dialog kept), the cadre
// then offered to no other account, the account disabled from the list and its login refused;
// the log filtered by action and searched, a page of 100 at a time. Pictured into
// ORVEL_SCREENSHOT_DIR.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/core/json_text.h"
#include "client/gui/lists/list_page.h"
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

// The table row of the account named username on the accounts page, or -1.
int row_of(ListPage* page, const std::string& username) {
  for (int row = 0; row < page->model()->rowCount(); ++row) {
    int record = page->model()->row(row).record;
    if (record >= 0 && member_text(page->records()[record], "username") == username) return row;
  }
  return -1;
}

// The text of the cell of row under the column headed header.
QString cell(ListPage* page, int row, const QString& header) {
  for (int column = 0; column < page->model()->columnCount(); ++column) {
    if (page->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == header) {
      return page->model()->index(row, column).data().toString();
    }
  }
  return "<no column>";
}

QComboBox* filter(ListPage* page, const char* name) {
  return page->findChild<QComboBox*>(QString("filter_") + name);
}

// Chooses text in the action filter as a user does, and waits for the list it loads.
bool choose_action(ListPage* page, const QString& text) {
  QComboBox* box = filter(page, "action");
  return loads(page, [&] {
    box->setCurrentText(text);
    emit box->activated(box->currentIndex());
  });
}

}  // namespace

class AccountsPageTest : public QObject {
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
    ListPage* page = open_list(main_of(*app), "users");
    QVERIFY(page);
    save_screenshot(app.get(), "users_page");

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
    QVERIFY(loads(page, [&] { QVERIFY(click(page, "account_add")); }));
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.seen(),
             (QStringList{"失败|报账员必须设置二次密码（至少4位）", "失败|密码首尾不能有空格"}));

    auto stored = account_named("wangsj");
    QVERIFY(stored);
    QCOMPARE(stored->integer("is_reimburse_clerk"), 1LL);
    QVERIFY(orvel::verify_password("2468", stored->text("portal_pin_hash")));
    QVERIFY(orvel::verify_password(kNewPassword, stored->text("password_hash")));
    int row = row_of(page, "wangsj");
    QVERIFY(row >= 0);
    QCOMPARE(cell(page, row, "姓名"), QString("王书记"));
    QCOMPARE(cell(page, row, "角色"), QString("录入员"));
    QCOMPARE(cell(page, row, "绑定村干部"), QString("村委·村党组织书记 王书记"));
    QCOMPARE(cell(page, row, "报账员"), QString("是"));
    QCOMPARE(cell(page, row, "二次密码"), QString("已设"));
    QCOMPARE(cell(page, row, "状态"), QString("启用"));

    // The cadre is bound now: a second new account is not offered him.
    ModalScript second;
    second.then([](QWidget* dialog) {
      QCOMPARE(choices_of(dialog, "committee_member_id"), QStringList{"（不绑定）"});
      QVERIFY(find<QLabel>(dialog, "cadre_hint")->text().startsWith("请先在「村情管理」登记"));
      QTimer::singleShot(0, dialog, &QWidget::close);
    });
    QVERIFY(click(page, "account_add"));
    QTRY_VERIFY(second.finished());

    select_rows(page, {row});
    QVERIFY(loads(page, [&] { QVERIFY(click(page, "account_toggle")); }));
    QCOMPARE(account_named("wangsj")->integer("status"), 0LL);
    QCOMPARE(cell(page, row_of(page, "wangsj"), "状态"), QString("停用"));
    app.reset();

    auto refused = open_app();
    submit_login(*refused, "wangsj", kNewPassword);
    QTRY_VERIFY_WITH_TIMEOUT(!find<QLabel>(refused.get(), "login_hint")->text().isEmpty(), 15000);
    QCOMPARE(find<QLabel>(refused.get(), "login_hint")->text(), QString("账号或密码错误"));
    QVERIFY(main_of(*refused) == nullptr);
  }

  // The binding, the clerk's rights and a new password, each refused before sending what
  // cannot be right, and the server's refusal shown with the dialog kept.
  void binding_rights_and_password_of_an_account() {
    add_local_user("helper", kPassword, "staff", true);
    local_insert(
        "INSERT INTO committee_members (name, role_title, team_type, is_current) VALUES (%s, %s, "
        "%s, 1)",
        {std::string("李委员"), std::string("村委委员"), std::string("committee")});
    auto app = login("warden", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "users");
    QVERIFY(page);
    auto act = [&](const char* button) {
      select_rows(page, {row_of(page, "helper")});
      return loads(page, [&] { QVERIFY(click(page, button)); });
    };

    ModalScript bind;
    bind.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("绑定村干部 · helper"));
      QCOMPARE(find<QComboBox>(dialog, "committee_member_id")->currentText(),
               QString("（不绑定）"));
      // Every cadre is offered, also one bound to another account.
      auto* cadres = find<QComboBox>(dialog, "committee_member_id");
      QVERIFY(cadres->findText("村委·村党组织书记 王书记") > 0);
      cadres->setCurrentText("村委·村委委员 李委员");
      click_later(find<QPushButton>(dialog, "binding_save"));
    });
    bind.answer_box();
    QVERIFY(act("account_bind"));
    QTRY_VERIFY(bind.finished());
    QCOMPARE(bind.seen().value(0), QString("完成|绑定已保存"));
    QVERIFY(!orvel::db::is_null((*account_named("helper"))["committee_member_id"]));

    ModalScript rights;
    rights.then([](QWidget* dialog) {
      QCOMPARE(find<QLabel>(dialog, "pin_state")->text(), QString("尚未设置二次密码"));
      QVERIFY(find<QCheckBox>(dialog, "is_reimburse_clerk")->isChecked());
      type_into(dialog, "portal_pin", "12");
      click_later(find<QPushButton>(dialog, "clerk_save"));
    });
    rights.answer_box();
    rights.then([](QWidget* dialog) {
      type_into(dialog, "portal_pin", "");
      click_later(find<QPushButton>(dialog, "clerk_save"));
    });
    rights.answer_box();
    rights.then([](QWidget* dialog) {
      type_into(dialog, "portal_pin", "1357");
      click_later(find<QPushButton>(dialog, "clerk_save"));
    });
    rights.answer_box();
    QVERIFY(act("account_clerk"));
    QTRY_VERIFY(rights.finished());
    QCOMPARE(rights.seen(), (QStringList{"失败|二次密码至少4位", "失败|设为报账员时请填写二次密码",
                                         "完成|报账权限已保存"}));
    QVERIFY(orvel::verify_password("1357", account_named("helper")->text("portal_pin_hash")));

    ModalScript reset;
    reset.then([](QWidget* dialog) {
      type_into(dialog, "password", "12345");
      click_later(find<QPushButton>(dialog, "password_reset_save"));
    });
    reset.answer_box();
    reset.then([](QWidget* dialog) {
      type_into(dialog, "password", "Fresh#Pass9 ");
      click_later(find<QPushButton>(dialog, "password_reset_save"));
    });
    reset.answer_box();
    reset.then([](QWidget* dialog) {
      type_into(dialog, "password", "Fresh#Pass9");
      click_later(find<QPushButton>(dialog, "password_reset_save"));
    });
    reset.answer_box();
    QVERIFY(act("account_password"));
    QTRY_VERIFY(reset.finished());
    QCOMPARE(reset.seen(),
             (QStringList{"失败|密码至少6位", "失败|密码首尾不能有空格", "完成|密码已重置"}));
    QVERIFY(orvel::verify_password("Fresh#Pass9", account_named("helper")->text("password_hash")));
  }

  // The log has no end: it is read 100 entries a page, filtered by action and searched.
  void the_operation_log_filters_and_pages() {
    for (int i = 0; i < 130; ++i) {
      local_insert(
          "INSERT INTO op_logs (action, target_type, detail) VALUES (%s, %s, %s)",
          {std::string("export"), std::string("residents"), "导出名单#" + std::to_string(i)});
    }
    auto app = login("warden", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "op_logs");
    QVERIFY(page);
    QCOMPARE(filter(page, "action")->itemText(0), QString("全部操作"));
    QVERIFY(*page->total() >= 131);  // the exports and at least this login
    QCOMPARE(page->records().size(), size_t{100});

    QVERIFY(choose_action(page, "export"));
    QCOMPARE(*page->total(), 130LL);
    for (const auto& record : page->records()) {
      QCOMPARE(QString::fromStdString(member_text(record, "action")), QString("export"));
    }
    QVERIFY(loads(page, [&] { QVERIFY(click(page, "list_next")); }));
    QCOMPARE(page->page(), 2);
    QCOMPARE(page->records().size(), size_t{30});
    save_screenshot(app.get(), "op_logs_page");

    QVERIFY(choose_action(page, "login"));
    QVERIFY(*page->total() >= 1);
    QCOMPARE(cell(page, 0, "动作"), QString("login"));
    QCOMPARE(cell(page, 0, "操作人"), QString("warden（测试）"));

    find<QLineEdit>(page, "search")->setText("导出名单#12");
    QVERIFY(choose_action(page, "全部操作"));
    // 导出名单#12 and 导出名单#120 … #129.
    QCOMPARE(*page->total(), 11LL);
    bool has_action = false;
    for (const auto& [key, value] : page->shown_params())
      has_action = has_action || key == "action";
    QVERIFY(!has_action);
  }
};

ORVEL_QT_TEST(AccountsPageTest);
#include "accounts_test.moc"
