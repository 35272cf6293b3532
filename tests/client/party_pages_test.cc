// The team rosters and the party page against the real in-process server, logged in through
// the login screen: each roster keeps to its own team however the pages were visited; the party
// page without branches says to choose one and refuses to add; with a branch it lists the
// branch's members by stage, and the award year is sent only when it is a number. Pictured into
// ORVEL_SCREENSHOT_DIR.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "client/core/json_text.h"
#include "client/gui/lists/list_jump.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/party/party_page.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;

namespace {

constexpr const char* kPassword = "Party#Pass123";

std::string param(const Params& params, const std::string& key) {
  for (const auto& [name, value] : params) {
    if (name == key) return value;
  }
  return "<none>";
}

PartyPage* open_party(MainPage* main) {
  // The page must exist before find_party_page can return it. The load is waited on through
  // branch_list, which show_kind makes load. A failed step gives nullptr.
  main->_ensure_page("party_members");
  PartyPage* page = find_party_page(*main);
  if (!page) return nullptr;
  bool loaded = loads(page->branch_list(), [&] { main->show_kind("party_members"); });
  return loaded ? page : nullptr;
}

QString roster_title(PartyPage* page) {
  return page->findChild<QLabel*>("roster_title")->text();
}

}  // namespace

class PartyPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("secretary", kPassword, "staff");
  }

  void each_roster_keeps_to_its_team() {
    // Inserted directly with is_current 1, so the committee list has at least one member in
    // office.
    local_insert(
        "INSERT INTO committee_members (name, role_title, team_type, is_current) VALUES (%s, %s, "
        "%s, 1)",
        {std::string("赵主任"), std::string("村委会主任"), std::string("committee")});
    auto app = login("secretary", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* committee = open_list(main, "committee_members");
    QVERIFY(committee);
    QVERIFY(open_list(main, "stationed_cadres"));
    // Returning to the committee roster after the cadres roster must give back the same page
    // object. Its next query must still send team_type=committee.
    QVERIFY(open_list(main, "committee_members") == committee);
    QVERIFY(loads(committee, [&] { QVERIFY(click(committee, "list_query")); }));
    QCOMPARE(QString::fromStdString(param(committee->shown_params(), "team_type")),
             QString("committee"));
    // In office only is the server's own default: asked for by sending nothing.
    QCOMPARE(QString::fromStdString(param(committee->shown_params(), "current_only")),
             QString("<none>"));
    QVERIFY(committee->total() && *committee->total() >= 1);
    // The add button's text follows the team: committee members here.
    QCOMPARE(committee->findChild<QPushButton*>("member_add")->text(), QString("添加村委成员"));
    save_screenshot(app.get(), "committee_members_page");
  }

  void the_party_page_by_branch_and_stage() {
    {
      // The scoped connection is released at the end of the block, before the client logs in.
      auto conn = open_local_db();
      conn->execute("DELETE FROM party_excellent_awards");
      conn->execute("DELETE FROM party_members");
      conn->execute("DELETE FROM party_branches");
    }
    auto app = login("secretary", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    PartyPage* page = open_party(main);
    QVERIFY(page);
    // With no branches, the roster title asks the user to pick a branch, and adding someone is
    // refused with a box.
    QCOMPARE(roster_title(page), QString("请先在左侧选择党支部"));
    QCOMPARE(page->findChild<QPushButton*>("party_join")->text(), QString("加入正式党员"));
    ModalScript refused;
    refused.answer_box();
    QVERIFY(click(page, "party_join"));
    QTRY_VERIFY(refused.finished());
    QCOMPARE(refused.seen(), QStringList{"提示|请先在左侧选择党支部，再添加人员"});

    long long branch =
        local_insert("INSERT INTO party_branches (name) VALUES (%s)", {std::string("城东支部")});
    for (const auto& [name, status] :
         {std::pair{"甲", "正式党员"}, std::pair{"乙", "正式党员"}, std::pair{"丙", "预备党员"}}) {
      local_insert(
          "INSERT INTO party_members (name, party_status, party_branch, party_branch_id) VALUES "
          "(%s, %s, %s, %s)",
          {std::string(name), std::string(status), std::string("城东支部"), int64_t{branch}});
    }
    // The rows were inserted behind the page's back, so it is reloaded. The first view lists the
    // only branch's formal members: 甲 and 乙, so 2.
    page->load();
    QTRY_COMPARE_WITH_TIMEOUT(roster_title(page), QString("城东支部 · 正式党员（2人）"), 15000);
    // The summary counts branches and every member, whatever the stage: 1 branch, 3 people.
    QTRY_VERIFY(page->findChild<QLabel*>("party_summary")->text().startsWith("支部 1 · 名册 3人"));
    save_screenshot(app.get(), "party_page");

    // The probation view lists only 丙, and the add button's text changes to match the view.
    QVERIFY(click(page, "party_view_probation"));
    QTRY_COMPARE_WITH_TIMEOUT(roster_title(page), QString("城东支部 · 预备党员（1人）"), 15000);
    QCOMPARE(page->findChild<QPushButton*>("party_join")->text(), QString("加入预备党员"));
    QCOMPARE(QString::fromStdString(member_text(page->roster()->records().front(), "name")),
             QString("丙"));

    QVERIFY(loads(page->awards(), [&] { QVERIFY(click(page, "party_view_awards")); }));
    QCOMPARE(page->findChild<QPushButton*>("party_join")->text(), QString("加入名单"));
    ListPage* awards = page->awards();
    // "2024年" is not a number once trimmed, so no year is sent; " 2024 " is trimmed and sent as
    // 2024.
    awards->findChild<QLineEdit*>("filter_year")->setText("2024年");
    QVERIFY(loads(awards, [&] { QVERIFY(click(awards, "list_query")); }));
    QCOMPARE(QString::fromStdString(param(awards->shown_params(), "year")), QString("<none>"));
    awards->findChild<QLineEdit*>("filter_year")->setText(" 2024 ");
    QVERIFY(loads(awards, [&] { QVERIFY(click(awards, "list_query")); }));
    QCOMPARE(QString::fromStdString(param(awards->shown_params(), "year")), QString("2024"));
    save_screenshot(app.get(), "party_page_awards");

    // The workbench's party count opens the roster of its stage.
    _stat_goto(*main_of(*app), "party_members", orvel::Json{{"status", "预备党员"}});
    QTRY_COMPARE_WITH_TIMEOUT(page->view(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(roster_title(page), QString("城东支部 · 预备党员（1人）"), 15000);
  }
};

ORVEL_QT_TEST(PartyPagesTest);
#include "party_pages_test.moc"
