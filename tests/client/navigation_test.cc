// Which menus, tabs, cards and pages each user gets, and the register data the pages read.

#include "client/core/navigation.h"

#include <QTest>
#include <cstdlib>

#include "client/core/build_flags.h"
#include "client/core/nav_data.h"
#include "client/core/user_context.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;

namespace {

QString joined_menus(const Navigation& nav) {
  QStringList ids;
  for (const auto& menu : nav.menus) ids << QString::fromStdString(menu.id);
  return ids.join(",");
}

QString joined_items(const Navigation& nav, const std::string& menu_id) {
  QStringList kinds;
  for (const auto& menu : nav.menus) {
    if (menu.id != menu_id) continue;
    for (const auto& item : menu.items) kinds << QString::fromStdString(item.kind);
  }
  return kinds.join(",");
}

QString joined_cards(const Navigation& nav) {
  QStringList kinds;
  for (const auto& card : nav.cards) kinds << QString::fromStdString(card.kind);
  return kinds.join(",");
}

}  // namespace

class NavigationTest : public QObject {
  Q_OBJECT

 private slots:
  void role_filtering_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("clerk");
    QTest::addColumn<bool>("yibao");
    QTest::addColumn<QString>("menus");
    QTest::addColumn<QString>("assistant");
    QTest::addColumn<QString>("cards");
    const QString all = "office,hukou,cunqing,civil,assistant,analytics,system,personal";
    const QString no_system = "office,hukou,cunqing,civil,assistant,analytics,personal";
    QTest::newRow("admin clerk") << true << true << true << all
                                 << "assistant_home,farm_subsidy,ledger,reimburse,head_card,"
                                    "yibao_check,docs,cert_archive"
                                 << "farm_subsidy,ledger,reimburse,docs,head_card,yibao_check,"
                                    "cert_archive";
    QTest::newRow("admin not clerk") << true << false << true << all
                                     << "assistant_home,farm_subsidy,head_card,yibao_check,docs,"
                                        "cert_archive"
                                     << "farm_subsidy,docs,head_card,yibao_check,cert_archive";
    QTest::newRow("staff") << false << false << true << no_system
                           << "assistant_home,farm_subsidy,head_card,yibao_check,docs,"
                              "cert_archive"
                           << "farm_subsidy,docs,head_card,yibao_check,cert_archive";
    QTest::newRow("staff clerk, win7") << false << true << false << no_system
                                       << "assistant_home,farm_subsidy,ledger,reimburse,"
                                          "head_card,docs,cert_archive"
                                       << "farm_subsidy,ledger,reimburse,docs,head_card,"
                                          "cert_archive";
  }
  void role_filtering() {
    QFETCH(bool, admin);
    QFETCH(bool, clerk);
    QFETCH(bool, yibao);
    Navigation nav = build_navigation(admin, clerk, yibao);
    QTEST(joined_menus(nav), "menus");
    QTEST(joined_items(nav, "assistant"), "assistant");
    QTEST(joined_cards(nav), "cards");
    QCOMPARE(joined_items(nav, "personal"), QString("theme,autostart,_check_update,_password"));
    QCOMPARE(nav.kind_menu.count("ledger"), size_t{clerk ? 1u : 0u});
    QCOMPARE(nav.kind_menu.count("op_logs"), size_t{admin ? 1u : 0u});
    QCOMPARE(QString::fromStdString(nav.kind_menu.at("residents")), QString("hukou"));
  }

  void user_context_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("may_write");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("clerk");
    QTest::newRow("viewer") << R"({"role":"viewer","is_reimburse_clerk":true})"
                            << "viewer" << false << false << true;
    QTest::newRow("role absent") << R"({})"
                                 << "staff" << true << false << false;
    QTest::newRow("admin") << R"({"role":"admin","is_reimburse_clerk":0})"
                           << "admin" << true << true << false;
    QTest::newRow("clerk as text") << R"({"role":"staff","is_reimburse_clerk":"1"})"
                                   << "staff" << true << false << true;
  }
  void user_context() {
    QFETCH(QString, user);
    UserContext context = make_user_context(orvel::Json::parse(user.toStdString()));
    QTEST(QString::fromStdString(context.role), "role");
    QTEST(context.may_write, "may_write");
    QTEST(context.is_admin, "admin");
    QTEST(context.is_clerk, "clerk");
  }

  void page_slots_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("yibao");
    QTest::addColumn<int>("radius");  // -1: no page; 0: transparent
    QTest::newRow("register tab") << "residents" << false << true << 20;
    QTest::newRow("team tab") << "grid_workers" << false << true << 20;
    QTest::newRow("other page") << "workbench" << false << true << 18;
    QTest::newRow("card page") << "assistant_home" << false << true << 0;
    QTest::newRow("admin page, admin") << "users" << true << true << 18;
    QTest::newRow("admin page, staff") << "users" << false << true << -1;
    QTest::newRow("insurance") << "yibao_check" << false << true << 18;
    QTest::newRow("insurance, win7") << "yibao_check" << true << false << -1;
    QTest::newRow("action") << "_password" << true << true << -1;
    QTest::newRow("unknown") << "nothing" << true << true << -1;
  }
  void page_slots() {
    QFETCH(QString, kind);
    QFETCH(bool, admin);
    QFETCH(bool, yibao);
    QFETCH(int, radius);
    auto slot = page_slot(kind.toStdString(), admin, yibao);
    if (radius < 0) {
      QVERIFY(!slot);
    } else {
      QVERIFY(slot);
      QCOMPARE(slot->transparent, radius == 0);
      if (radius > 0) QCOMPARE(slot->radius, radius);
    }
  }

  void win7_build_flag_data() {
    QTest::addColumn<QString>("value");  // "-" for unset
    QTest::addColumn<bool>("win7");
    QTest::newRow("unset") << "-" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("True") << " True " << true;
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("WIN7") << "WIN7\t" << true;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("7") << "7" << false;
  }
  void win7_build_flag() {
    QFETCH(QString, value);
    if (value == "-") {
      unsetenv("ORVEL_WIN7");
    } else {
      setenv("ORVEL_WIN7", value.toUtf8().constData(), 1);
    }
    QTEST(is_win7_build(), "win7");
    unsetenv("ORVEL_WIN7");
  }

  void headers_and_labels() {
    QCOMPARE(
        header_text("dibao_households"),
        std::make_pair(std::string("低保户"), std::string("从已有户籍户中选择并补充低保信息")));
    QCOMPARE(header_text("assistant_home").first, std::string("乡簿助手"));
    QCOMPARE(header_text("mystery"), std::make_pair(std::string("mystery"), std::string()));

    const RegisterTab* dibao = find_register_tab("dibao_households");
    QVERIFY(dibao);
    QCOMPARE(column_label(*dibao, "id_card"), std::string("身份证"));  // own label first
    QCOMPARE(column_label(*dibao, "head_name"), std::string("户主"));
    QCOMPARE(column_label(*dibao, "no_such_key"), std::string("no_such_key"));
    QCOMPARE(find_register_tab("grid_workers")->extra_fields.size(), size_t{6});
    QCOMPARE(find_register_tab("tekun_households")->pick, std::string("household"));
    QCOMPARE(find_register_tab("houses")->mode, std::string("house"));
    QCOMPARE(BASE_TABS.size() + SPECIAL_TABS.size(), size_t{18});
    QCOMPARE(COL_LABELS.size(), size_t{84});
    QCOMPARE(HEAD_RELATION_OPTIONS.size(), size_t{54});
    QCOMPARE(HEAD_RELATION_OPTIONS.front(), std::string("户主"));
    QCOMPARE(HEAD_RELATION_OPTIONS.back(), std::string("其他"));
    QCOMPARE(role_text("viewer"), std::string("只读"));
    // Every tab of every menu has a header of its own.
    for (const auto& menu : NAV_MENUS) {
      for (const auto& item : menu.items) {
        if (is_action_kind(item.kind)) continue;
        QVERIFY2(header_text(item.kind).first != item.kind, item.kind.c_str());
      }
    }
  }
};

ORVEL_QT_TEST(NavigationTest);
#include "navigation_test.moc"
