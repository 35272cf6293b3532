// The main page per role, logged in through the login screen against the real in-process
// server: which menus, tabs, cards and sidebar buttons each user sees, and where navigation
// leads.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;

namespace {

constexpr const char* kPassword = "Walk#Pass123";

// The objectNames of the visible buttons named prefix* inside parent, in layout order.
QStringList visible_buttons(QWidget* parent, const QString& prefix) {
  // New buttons show once the event loop has run; so does what a user looks at.
  QCoreApplication::sendPostedEvents();
  QList<QPair<QPoint, QString>> found;
  for (auto* button : parent->findChildren<QPushButton*>()) {
    if (button->objectName().startsWith(prefix) && button->isVisibleTo(parent->window())) {
      found.append({button->mapTo(parent->window(), QPoint(0, 0)), button->objectName()});
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    // Buttons of one row may differ in height by a few pixels.
    if (std::abs(a.first.y() - b.first.y()) > 10) return a.first.y() < b.first.y();
    return a.first.x() < b.first.x();
  });
  QStringList names;
  for (const auto& [where, name] : found) names << name.mid(prefix.size());
  return names;
}

QStringList tabs(MainPage* page) {
  return visible_buttons(page->findChild<QWidget*>("top_bar"), "tab_");
}

// The kinds of a menu's items, as its tabs are named.
QStringList items_of(const Navigation& nav, const std::string& menu_id) {
  QStringList kinds;
  for (const auto& menu : nav.menus) {
    if (menu.id != menu_id) continue;
    for (const auto& item : menu.items) kinds << QString::fromStdString(item.kind);
  }
  return kinds;
}

QString title_of(MainPage* page) {
  return page->findChild<QLabel*>("page_title")->text();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("chief", kPassword, "admin", true);
    add_local_user("clerk", kPassword, "staff", true);
    add_local_user("typist", kPassword, "staff");
    add_local_user("reader", kPassword, "viewer");
    add_local_user("changer", kPassword, "staff");
  }

  void walk_the_menus_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("clerk");
    QTest::newRow("admin clerk") << "chief" << true << true;
    QTest::newRow("staff clerk") << "clerk" << false << true;
    QTest::newRow("staff") << "typist" << false << false;
    QTest::newRow("viewer") << "reader" << false << false;
  }
  void walk_the_menus() {
    QFETCH(QString, user);
    QFETCH(bool, admin);
    QFETCH(bool, clerk);

    auto app = open_app();
    submit_login(*app, user, kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(app->findChild<MainPage*>("main_page"), 15000);
    auto* page = app->findChild<MainPage*>("main_page");
    const Navigation& nav = page->navigation();
    // The workbench is the start page; it has no page of its own yet, only its header.
    QTRY_COMPARE(title_of(page), QString("工作台"));
    QCOMPARE(page->current_menu(), std::string("office"));
    QCOMPARE(tabs(page), items_of(nav, "office"));

    // The sidebar shows this user's menus, the system menu to administrators alone.
    QStringList menus;
    for (const auto& menu : nav.menus) menus << QString::fromStdString(menu.id);
    QCOMPARE(visible_buttons(page, "menu_"), menus);
    QCOMPARE(menus.contains("system"), admin);
    QCOMPARE(page->findChild<QWidget*>("sidebar_password") != nullptr, admin);
    QVERIFY(page->findChild<QWidget*>("copy_phone_address"));
    QVERIFY(page->findChild<QLabel*>("sidebar_user")->text().startsWith(user));

    // Every menu opens on its first item with the menu's tabs.
    for (const auto& menu : nav.menus) {
      if (menu.id == "assistant" || menu.id == "personal") continue;
      QVERIFY(click(page, ("menu_" + menu.id).c_str()));
      QCOMPARE(page->current_menu(), menu.id);
      QCOMPARE(tabs(page), items_of(nav, menu.id));
      QCOMPARE(page->current_kind(), menu.items.front().kind);
    }
    QVERIFY(click(page, "menu_hukou"));
    QVERIFY(click(page, "tab_veterans"));
    QCOMPARE(title_of(page), QString("军人"));
    QCOMPARE(page->findChild<QLabel*>("page_hint")->text(),
             QString("从已有居民中选择，区分退役军人/现役军人，并补充入伍/退伍时间、立功等信息"));
    QVERIFY(click(page, "menu_civil"));
    QVERIFY(click(page, "menu_hukou"));
    QCOMPARE(page->current_kind(), std::string("veterans"));  // remembered per menu

    // The assistant menu: its card page, then a feature with the back button and the tabs.
    QStringList cards;
    for (const auto& card : nav.cards) cards << QString::fromStdString(card.kind);
    QCOMPARE(cards.contains("ledger"), clerk);
    QCOMPARE(cards.contains("reimburse"), clerk);
    QVERIFY(click(page, "menu_assistant"));
    QCOMPARE(page->current_kind(), std::string("assistant_home"));
    QCOMPARE(title_of(page), QString("乡簿助手"));
    QVERIFY(tabs(page).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(visible_buttons(page, "enter_"), cards, 5000);
    save_screenshot(app.get(), "main_assistant_" + user);
    QVERIFY(click(page, "enter_farm_subsidy"));
    QCOMPARE(title_of(page), QString("种田补贴助手"));
    QStringList assistant_tabs = items_of(nav, "assistant");
    assistant_tabs.removeAll("assistant_home");
    QCOMPARE(tabs(page), QStringList{"back_home"} + assistant_tabs);
    QCOMPARE(assistant_tabs.contains("ledger"), clerk);
    QVERIFY(click(page, "tab_back_home"));
    QCOMPARE(page->current_kind(), std::string("assistant_home"));

    // A page reached another way (a workbench shortcut) still checks the clerk flag.
    if (!clerk) {
      ModalScript script;
      script.answer_box();
      page->show_kind("ledger");
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(), QStringList({"提示|仅报账员可进入乡簿账本 / 村账报账登记"}));
      QCOMPARE(page->current_kind(), std::string("assistant_home"));
    }
    // Administrator pages do not exist for others, whatever asks for them.
    if (!admin) {
      page->show_kind("users");
      QCOMPARE(page->current_kind(), std::string("assistant_home"));
    }

    // The personal menu remembers "开机启动" once it has been opened there.
    QVERIFY(click(page, "menu_personal"));
    QCOMPARE(page->current_kind(), std::string("theme"));
    QCOMPARE(tabs(page), items_of(nav, "personal"));
    QVERIFY(click(page, "tab_autostart"));
    QVERIFY(click(page, "menu_office"));
    QVERIFY(click(page, "menu_personal"));
    QCOMPARE(page->current_kind(), std::string("autostart"));
    QCOMPARE(title_of(page), QString("开机启动"));
    save_screenshot(app.get(), "main_personal_" + user);
  }

  void window_title_follows_the_organisation() {
    auto app = open_app();
    submit_login(*app, "typist", kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(app->findChild<MainPage*>("main_page"), 15000);
    auto* page = app->findChild<MainPage*>("main_page");
    // The login answer's organisation names the window from the start.
    QString title = page->findChild<QLabel*>("org_title")->text();
    QVERIFY(title != "乡簿系统");
    QCOMPARE(app->windowTitle(), title + " · 乡簿系统");
    page->apply_org(orvel::Json::object());
    QCOMPARE(app->windowTitle(), QString("乡簿系统"));
    QCOMPARE(page->findChild<QLabel*>("org_title")->text(), QString("乡簿系统"));
    page->apply_org(orvel::Json{{"village_name", "  青山村 "}, {"subtitle", ""}});
    QCOMPARE(app->windowTitle(), QString("青山村 · 乡簿系统"));
    QCOMPARE(page->findChild<QLabel*>("org_title")->text(), QString("青山村"));
    QCOMPARE(page->findChild<QLabel*>("org_subtitle")->text(), QString("数字乡村 · 智治"));
    page->apply_org(orvel::Json{{"display_title", "绿水村委会"}, {"village_name", "青山村"}});
    QCOMPARE(app->windowTitle(), QString("绿水村委会 · 乡簿系统"));
  }

  void password_dialog_checks_before_sending() {
    auto app = open_app();
    submit_login(*app, "changer", kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(app->findChild<MainPage*>("main_page"), 15000);
    click(app.get(), "menu_personal");

    ModalScript script;
    auto attempt = [&](QString old_password, QString fresh, QString confirm) {
      script.then([=](QWidget* dialog) {
        type_into(dialog, "old_password", old_password);
        type_into(dialog, "new_password", fresh);
        type_into(dialog, "confirm_password", confirm);
        click_later(dialog->findChild<QAbstractButton*>("password_ok"));
      });
      script.answer_box();
    };
    attempt(kPassword, "Other#Pass1", "Other#Pass2");
    attempt(kPassword, " abc ", " abc ");
    attempt("not-mine", "Other#Pass1", "Other#Pass1");
    attempt(kPassword, " Other#Pass1 ", " Other#Pass1 ");
    attempt(kPassword, "Other#Pass1", "Other#Pass1");
    click(app.get(), "tab__password");  // returns when the dialog has closed
    QVERIFY(script.finished());
    QCOMPARE(script.seen(),
             QStringList({"失败|两次新密码不一致", "失败|新密码至少 6 位", "失败|原密码不正确",
                          "失败|密码首尾不能有空格",
                          "完成|密码已修改。若勾选了记住密码，下次登录将使用新密码。"}));
    // The new password is the one typed.
    auto again = open_app();
    submit_login(*again, "changer", "Other#Pass1");
    QTRY_VERIFY_WITH_TIMEOUT(again->findChild<MainPage*>("main_page"), 15000);
  }

  void copy_phone_address_tells_where() {
    auto app = open_app();
    submit_login(*app, "reader", kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(app->findChild<MainPage*>("main_page"), 15000);
    ModalScript script;
    script.answer_box();
    click(app.get(), "copy_phone_address");
    QTRY_VERIFY(script.finished());
    QVERIFY(script.seen().first().startsWith("分享地址|已复制：\nhttp://"));
    QVERIFY(script.seen().first().endsWith(
        "\n\n手机或其他电脑连同一 WiFi，服务地址填此地址即可共用本机数据。"));
  }
};

ORVEL_QT_TEST(MainWindowTest);
#include "main_window_test.moc"
