// The login screen against the real in-process server: what a newcomer sees, wrong passwords,
// unreachable addresses, the connection switch and the preferences it leaves behind.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "client/core/api.h"
#include "client/core/conn_prefs.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "host/lan_addresses.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;

namespace {

// Drives the login screen of the app window against one in-process test server, through widgets
// looked up by object name. initTestCase starts the server once, so the organisation name and the
// admin password persist from test to test. init clears the connection preferences file and the
// API token before every test, so each app opens in default local mode with no saved choices.
// QtTest runs the slots in declaration order: the branding test's village name feeds the last
// test's window title, and the last test consumes the initial password the first test needs.
QString hint_of(App& app) {
  return find<QLabel>(&app, "login_hint")->text();
}

}  // namespace

class LoginScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
  }

  // Runs before each test; without it, preferences saved by one test would preselect the mode and
  // address in the next.
  void init() {
    std::filesystem::remove(conn_prefs_file());
    api().set_token("");
  }

  void newcomer_sees_the_initial_password() {
    // The initial password stays readable on file only until it is changed, which is why the
    // password-changing test is placed last.
    std::string initial = initial_admin_password_on_file();
    QVERIFY(!initial.empty());
    auto app = open_app();
    QCOMPARE(find<QLineEdit>(app.get(), "server_url")->text(),
             QString::fromStdString(local_api_url()));
    QVERIFY(find<QLineEdit>(app.get(), "server_url")->isReadOnly());
    QCOMPARE(find<QLineEdit>(app.get(), "username")->text(), QString("admin"));
    QVERIFY(hint_of(*app).contains(QString::fromStdString(initial)));
    QVERIFY(find<QWidget>(app.get(), "lan_hint")->isVisible());
    QVERIFY(!find<QLabel>(app.get(), "login_slogan")->text().isEmpty());
    QCOMPARE(find<QLabel>(app.get(), "login_title")->text(), QString("乡簿系统"));
    // A host with no LAN address shows nothing to compare here, so the label is checked only when
    // one exists.
    if (!orvel::host::lan_api_urls().empty()) {
      QCOMPARE(find<QLabel>(app.get(), "lan_address")->text(),
               QString::fromStdString(orvel::host::primary_lan_api()));
    }
    save_screenshot(app.get(), "login_first_run");

    // The hint belongs to this PC's own server only.
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_remote"), Qt::LeftButton);
    QVERIFY(hint_of(*app).isEmpty());
  }

  void wrong_password_is_refused() {
    auto app = open_app();
    submit_login(*app, "admin", "not-the-password");
    auto* button = find<QAbstractButton>(app.get(), "login_button");
    // While the request is in flight the button is disabled with busy text; the QTRY macro spins
    // the event loop for up to 15 s until the server's refusal restores it.
    QCOMPARE(button->text(), QString("登录中…"));
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(hint_of(*app), QString("账号或密码错误"), 15000);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QString("进入系统"));
    save_screenshot(app.get(), "login_wrong_password");
  }

  void unreachable_remote_is_translated() {
    auto app = open_app();
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_remote"), Qt::LeftButton);
    auto* url = find<QLineEdit>(app.get(), "server_url");
    QVERIFY(!url->isReadOnly());
    QVERIFY(!find<QWidget>(app.get(), "lan_hint")->isVisible());
    // free_port yields a port with no listener, so the connection fails; the appended "//" checks
    // that stored addresses lose their trailing slashes.
    QString dead = QString("http://127.0.0.1:%1").arg(free_port());
    type_into(app.get(), "server_url", dead + "//");
    submit_login(*app, "admin", "whatever");
    QTRY_COMPARE_WITH_TIMEOUT(hint_of(*app), QString("无法连接服务器，请检查网络与服务地址"),
                              15000);
    save_screenshot(app.get(), "login_unreachable_remote");

    // The preferences are already written although the login failed, so saving happens on submit
    // rather than on success.
    ConnPrefs prefs = load_prefs();
    QCOMPARE(prefs.mode, std::string("remote"));
    QCOMPARE(QString::fromStdString(prefs.remote_url), dead);  // trailing slashes dropped

    // An empty address is refused before anything is sent.
    type_into(app.get(), "server_url", "  ");
    submit_login(*app, "admin", "whatever");
    QCOMPARE(hint_of(*app), QString("请填写服务地址，例如 http://192.168.1.8:18765"));
  }

  void switching_to_remote_offers_the_stored_address() {
    // With no stored remote address, remote mode offers this host's primary LAN address, or the
    // example address when there is none.
    save_prefs("local", "", std::nullopt, std::nullopt);
    auto app = open_app();
    auto* url = find<QLineEdit>(app.get(), "server_url");
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_remote"), Qt::LeftButton);
    QString expected = orvel::host::lan_api_urls().empty()
                           ? QString("http://192.168.1.8:18765")
                           : QString::fromStdString(orvel::host::primary_lan_api());
    QCOMPARE(url->text(), expected);

    // Written while the app is open; the switches below show that a typed address not submitted is
    // dropped and the stored one is offered again.
    save_prefs("remote", "http://10.1.2.3:18765");
    type_into(app.get(), "server_url", "http://localhost:18765");
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_local"), Qt::LeftButton);
    QCOMPARE(url->text(), QString::fromStdString(local_api_url()));
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_remote"), Qt::LeftButton);
    QCOMPARE(url->text(), QString("http://10.1.2.3:18765"));
    type_into(app.get(), "server_url", "http://10.9.9.9:18765");
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_local"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(app.get(), "mode_remote"), Qt::LeftButton);
    QCOMPARE(url->text(), QString("http://10.1.2.3:18765"));  // the local address was replaced
  }

  void unticked_remember_deletes_even_when_login_fails() {
    save_prefs("local", "", std::string("admin"), true);
    // The file holds text that cannot be unprotected, so the remembered password cannot be
    // restored.
    std::ofstream(login_pass_file()) << "protected blob";
    auto app = open_app();
    auto* remember = find<QCheckBox>(app.get(), "remember_password");
    // Nothing could be unprotected here, so the box starts unticked and the field empty.
    QVERIFY(!remember->isChecked());
    QVERIFY(find<QLineEdit>(app.get(), "password")->text().isEmpty());
    submit_login(*app, "admin", "wrong-again");
    // Checked right after submitting, before the server answers: an unticked box deletes the
    // stored password on submit, whatever the result.
    QVERIFY(!std::filesystem::exists(login_pass_file()));
    QTRY_COMPARE_WITH_TIMEOUT(hint_of(*app), QString("账号或密码错误"), 15000);
    QCOMPARE(load_prefs().remember_password, false);
  }

  void branding_follows_the_organisation() {
    // Sets the village name straight through the API as admin, then clears the token so the app
    // opens anonymous; the name stays on the server for later tests.
    auto answer = api().post(
        "/api/login",
        orvel::Json{{"username", "admin"}, {"password", initial_admin_password_on_file()}});
    api().set_token(answer["token"].get<std::string>());
    api().put("/api/org", orvel::Json{{"village_name", "青山村"}});
    api().set_token("");
    auto app = open_app();
    // The title arrives from the server after the window opens, so it is polled rather than read
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(app.get(), "login_title")->text(), QString("青山村"),
                              10000);
    QCOMPARE(find<QLabel>(app.get(), "login_subtitle")->text(), QString("乡簿系统"));
    save_screenshot(app.get(), "login_branded");
  }

  // Last: it changes the initial password, after which the first-run hint is gone.
  void first_login_asks_to_change_the_initial_password() {
    std::string initial = initial_admin_password_on_file();
    auto app = open_app();
    // Each step handles the next modal in turn: first the security warning, answered yes, then the
    // password dialog; answer_box is armed before submitting because both appear during login.
    ModalScript script;
    QString warning;
    script.then([&](QWidget* box) {
      warning = box->windowTitle();
      click_later(box->findChild<QAbstractButton*>("button_yes"));
    });
    script.then([&](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("password_dialog"));
      save_screenshot(dialog, "password_dialog");
      type_into(dialog, "old_password", QString::fromStdString(initial));
      type_into(dialog, "new_password", "Fresh#Pass1");
      type_into(dialog, "confirm_password", "Fresh#Pass1");
      click_later(dialog->findChild<QAbstractButton*>("password_ok"));
    });
    script.answer_box();
    submit_login(*app, "admin", QString::fromStdString(initial));
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(app.get(), "main_page"), 15000);
    // The village name comes from branding_follows_the_organisation, which runs earlier.
    QCOMPARE(app->windowTitle(), QString("青山村 · 乡簿系统"));
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 20000);
    QCOMPARE(warning, QString("安全提示"));
    QCOMPARE(script.seen().last(),
             QString("完成|密码已修改。若勾选了记住密码，下次登录将使用新密码。"));
    // Once the password is changed the initial one is no longer on file, so a freshly opened app
    // has no first-run hint.
    QVERIFY(initial_admin_password_on_file().empty());

    auto again = open_app();
    QVERIFY(find<QLabel>(again.get(), "login_hint")->text().isEmpty());
  }
};

ORVEL_QT_TEST(LoginScreenTest);
#include "login_screen_test.moc"
