// Which menus, tabs, cards and pages each user gets, the register data the pages read, and the
// rules that keep menus, tabs and pages in step with each other.

#include "client/core/navigation.h"

#include <QTest>
#include <cstdlib>
#include <map>
#include <set>

#include "client/core/build_flags.h"
#include "client/core/nav_data.h"
#include "client/core/user_context.h"
#include "client/gui/main_window/page_registry.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;

namespace {

// Joins the ids of the menus with commas, so that one comparison shows the whole order when it
// fails.
QString joined_menus(const Navigation& nav) {
  QStringList ids;
  for (const auto& menu : nav.menus) ids << QString::fromStdString(menu.id);
  return ids.join(",");
}

// Joins the item kinds of the menu with that id in order; an id with no menu gives an empty
// string.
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
  // What each user gets, against the full menus: the system menu for administrators alone,
  // ledger and reimbursement (tabs and cards) for clerks alone, the insurance check only where
  // it is available, and everything else as the menus have it, in their order.
  void role_filtering_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("clerk");
    QTest::addColumn<bool>("yibao");
    QTest::newRow("admin clerk") << true << true << true;
    QTest::newRow("admin not clerk") << true << false << true;
    QTest::newRow("staff") << false << false << true;
    QTest::newRow("staff clerk, win7") << false << true << false;
  }
  void role_filtering() {
    QFETCH(bool, admin);
    QFETCH(bool, clerk);
    QFETCH(bool, yibao);
    // Mirrors the filtering rules the build is expected to follow: ledger and reimbursement for
    // clerks, the insurance check only when it is available, and everything else always.
    auto offered = [&](const std::string& kind) {
      if (kind == "ledger" || kind == "reimburse") return clerk;
      if (kind == "yibao_check") return yibao;
      return true;
    };
    Navigation nav = build_navigation(admin, clerk, yibao);
    QStringList expected_menus;
    for (const auto& menu : NAV_MENUS) {
      // A non-administrator's run skips the system menu, so its items are neither expected nor
      // compared.
      if (menu.id == "system" && !admin) continue;
      expected_menus << QString::fromStdString(menu.id);
      QStringList expected_items;
      for (const auto& item : menu.items) {
        if (!offered(item.kind)) continue;
        expected_items << QString::fromStdString(item.kind);
        // Every item that is kept must map back to its own menu through kind_menu.
        QCOMPARE(nav.kind_menu.at(item.kind), menu.id);
      }
      QCOMPARE(joined_items(nav, menu.id), expected_items.join(","));
    }
    QCOMPARE(joined_menus(nav), expected_menus.join(","));
    QStringList expected_cards;
    for (const auto& card : FEATURE_CARDS) {
      if (offered(card.kind)) expected_cards << QString::fromStdString(card.kind);
    }
    QCOMPARE(joined_cards(nav), expected_cards.join(","));
    // Filtered kinds must also be absent from kind_menu, not just from the menus; op_logs is
    // expected only for administrators.
    QCOMPARE(nav.kind_menu.count("ledger"), size_t{clerk ? 1u : 0u});
    QCOMPARE(nav.kind_menu.count("yibao_check"), size_t{yibao ? 1u : 0u});
    QCOMPARE(nav.kind_menu.count("op_logs"), size_t{admin ? 1u : 0u});
  }

  void user_context_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("may_write");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("clerk");
    // A viewer may not write, but keeps the clerk flag it is given.
    QTest::newRow("viewer") << R"({"role":"viewer","is_reimburse_clerk":true})"
                            << "viewer" << false << false << true;
    // With no role at all, the user counts as staff who may write.
    QTest::newRow("role absent") << R"({})"
                                 << "staff" << true << false << false;
    QTest::newRow("admin") << R"({"role":"admin","is_reimburse_clerk":0})"
                           << "admin" << true << true << false;
    // The clerk flag is accepted as the text "1", and the number 0 counts as false.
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
    // This single column encodes three results, so that each row stays on one line.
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
      // The radius is compared only for slots that are not transparent.
      if (radius > 0) QCOMPARE(slot->radius, radius);
    }
  }

  void win7_build_flag_data() {
    QTest::addColumn<QString>("value");  // "-" for unset
    QTest::addColumn<bool>("win7");
    QTest::newRow("unset") << "-" << false;
    QTest::newRow("1") << "1" << true;
    // These rows show that surrounding spaces and tabs are ignored and that case does not matter;
    // "7" is not accepted.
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
      // The final argument, 1, overwrites any value left by an earlier row.
      setenv("ORVEL_WIN7", value.toUtf8().constData(), 1);
    }
    QTEST(is_win7_build(), "win7");
    // Clears the variable so that later tests do not see it.
    unsetenv("ORVEL_WIN7");
  }

  void headers_and_labels() {
    QCOMPARE(
        header_text("dibao_households"),
        std::make_pair(std::string("低保户"), std::string("从已有户籍户中选择并补充低保信息")));
    QCOMPARE(header_text("assistant_home").first, std::string("乡簿助手"));
    // An unknown kind falls back to its own name as the title, with an empty hint.
    QCOMPARE(header_text("mystery"), std::make_pair(std::string("mystery"), std::string()));

    const RegisterTab* dibao = find_register_tab("dibao_households");
    QVERIFY(dibao);
    // The tab's own label is used before the shared one; an unknown key is returned as it is.
    QCOMPARE(column_label(*dibao, "id_card"), std::string("身份证"));  // own label first
    QCOMPARE(column_label(*dibao, "head_name"), std::string("户主"));
    QCOMPARE(column_label(*dibao, "no_such_key"), std::string("no_such_key"));
    QCOMPARE(role_text("viewer"), std::string("只读"));
    QCOMPARE(role_text("nobody"), std::string("nobody"));
  }

  // Every tab of every menu has a header of its own, and every register tab sits in exactly one
  // menu, under that menu's title.
  void every_tab_has_a_header_and_one_menu() {
    std::map<std::string, std::string> menu_title_of;
    for (const auto& menu : NAV_MENUS) {
      for (const auto& item : menu.items) {
        // emplace fails when a kind has already been seen, so every kind belongs to only one menu.
        QVERIFY2(menu_title_of.emplace(item.kind, menu.title).second, item.kind.c_str());
        // Action kinds have no header and are skipped.
        if (is_action_kind(item.kind)) continue;
        QVERIFY2(header_text(item.kind).first != item.kind, item.kind.c_str());
        QVERIFY2(!header_text(item.kind).second.empty(), item.kind.c_str());
      }
    }
    for (const auto* tabs : {&BASE_TABS, &SPECIAL_TABS}) {
      for (const auto& tab : *tabs) {
        QVERIFY2(menu_title_of.count(tab.kind), tab.kind.c_str());
        // A register tab's group must equal the title of the menu that holds it.
        QCOMPARE(tab.group, menu_title_of[tab.kind]);
        // The add button opens a form or picks first, never both, never neither.
        QVERIFY2(tab.mode.empty() != tab.pick.empty(), tab.kind.c_str());
      }
    }
  }

  // The relation choices: the head first, none twice.
  void relation_choices_are_distinct() {
    QCOMPARE(HEAD_RELATION_OPTIONS.front(), std::string("户主"));
    std::set<std::string> distinct(HEAD_RELATION_OPTIONS.begin(), HEAD_RELATION_OPTIONS.end());
    QCOMPARE(distinct.size(), HEAD_RELATION_OPTIONS.size());
  }

  // A kind the menus or cards offer has its page (or tab action), or is marked as not built;
  // never both, so that the mark goes when the page comes.
  void every_offered_kind_has_a_page_or_is_marked() {
    std::set<std::string> offered;
    for (const auto& menu : NAV_MENUS) {
      for (const auto& item : menu.items) offered.insert(item.kind);
    }
    for (const auto& card : FEATURE_CARDS) offered.insert(card.kind);
    for (const auto& kind : offered) {
      // Action kinds are looked up among the page actions, and all other kinds among the page
      // builders.
      bool built =
          is_action_kind(kind) ? page_actions().count(kind) > 0 : page_builders().count(kind) > 0;
      bool marked = pages_not_built().count(kind) > 0;
      // Exactly one of the two must hold, whether the page is built or marked as not built.
      QVERIFY2(built != marked, kind.c_str());
    }
    // Every kind marked as not built must still be offered somewhere, so that the list does not go
    // stale.
    for (const auto& kind : pages_not_built()) QVERIFY2(offered.count(kind), kind.c_str());
    for (const auto& [kind, builder] : page_builders()) {
      // Every page that has a builder must get a slot when all flags are on.
      QVERIFY2(page_slot(kind, true, true), kind.c_str());
    }
  }
};

ORVEL_QT_TEST(NavigationTest);
#include "navigation_test.moc"
