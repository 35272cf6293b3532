// The dialogs of the cadre teams and the party file against the real in-process server, logged
// in through the login screen: a grid worker added from the residents without a grid, put on a
// grid and taken off again (a null grid); an outside stationed cadre edited by name while one
// chosen from the residents is not; the in-office switch; a branch made, a member bound to it
// from his card, moved to another stage and given an award. Pictured into
// ORVEL_SCREENSHOT_DIR.

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "client/core/calls/party.h"
#include "client/core/calls/teams.h"
#include "client/core/json_text.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/party/branch_binding.h"
#include "client/gui/party/party_dialogs.h"
#include "client/gui/party/team_dialogs.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;

namespace {

constexpr const char* kPassword = "Team#Pass123";

// The row with that id, read straight from the local database rather than through the server, so
// each check sees what a dialog's save really stored; the row must exist, since the result is
// dereferenced without a check.
orvel::db::Row row_of(const std::string& table, long long id) {
  auto conn = open_local_db();
  return *conn->query_one("SELECT * FROM " + table + " WHERE id=%s", {int64_t{id}});
}

// The member of team_type named name as the roster lists him.
Json listed_member(const std::string& team_type, const std::string& name) {
  // current_only is false so that a member who has left office is still found, and a page of 200
  // keeps the match on the first page; the first match is taken, and an empty Json comes back when
  // there is none.
  auto items =
      list_team_members(
          {{"q", name}, {"team_type", team_type}, {"current_only", "false"}, {"page_size", "200"}})
          .items;
  return items.empty() ? Json() : items.front();
}

// The party member named name as the roster lists him.
Json listed_party_member(const std::string& name) {
  // As listed_member, but for the party roster: the first entry the search returns, or an empty
  // Json.
  auto items = list_party_roster({{"q", name}, {"page_size", "200"}}).items;
  return items.empty() ? Json() : items.front();
}

// Selects the entry whose text matches exactly; findText gives -1 for an unknown text, and
// setCurrentIndex(-1) leaves nothing selected, while a missing box is passed over silently.
void choose(QWidget* dialog, const char* name, const QString& text) {
  auto* box = find<QComboBox>(dialog, name);
  if (box) box->setCurrentIndex(box->findText(text));
}

// Waits for the first search of a picker and selects the row reading like line.
bool pick(QWidget* dialog, const char* list_name, const QString& line) {
  // The picker fills its list from a search that returns later, so this polls for up to 15 s; a
  // row matches when its first column contains line, so a name finds a row that also shows more
  // text. It returns false when the list is missing or no row appears in time.
  auto* list = find<QTreeWidget>(dialog, list_name);
  if (!list) return false;
  bool found = QTest::qWaitFor(
      [&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
          if (list->topLevelItem(i)->text(0).contains(line)) {
            list->setCurrentItem(list->topLevelItem(i));
            return true;
          }
        }
        return false;
      },
      15000);
  return found;
}

// Runs open (which opens a dialog) with script answering, and waits until done ran.
void run_dialog(ModalScript& script, const std::function<void(std::function<void()>)>& open) {
  // done is set only by the completion callback that open hands to the dialog. Waiting for
  // script.finished() as well means every queued answer was used, so a box the dialog never showed
  // fails the test after 30 s.
  bool done = false;
  open([&] { done = true; });
  QTRY_VERIFY_WITH_TIMEOUT(done && script.finished(), 30000);
}

}  // namespace

class TeamPartyDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the test slots. The staff account "organiser" made here is the one every test
  // logs in with.
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("organiser", kPassword, "staff");
  }

  void a_grid_worker_on_and_off_a_grid() {
    long long resident = local_insert("INSERT INTO residents (name, id_card) VALUES (%s, %s)",
                                      {std::string("孙网格"), std::string("430100199001011234")});
    long long grid = local_insert("INSERT INTO grids (name) VALUES (%s)", {std::string("东片")});
    auto app = login("organiser", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);

    // The first step fills in the add dialog; answer_box then waits for the message box that the
    // save shows, not for the dialog that is still open.
    ModalScript add;
    add.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("添加网格员"));
      QVERIFY(pick(dialog, "team_pick_list", "孙网格"));
      QCOMPARE(find<QComboBox>(dialog, "role_title")->currentText(), QString("网格员"));
      // The first grid entry is the no-grid choice, so a worker saved without choosing a grid is
      // stored with a null grid_id, as checked below.
      QCOMPARE(find<QComboBox>(dialog, "grid_id")->itemText(0), QString("（不挂网格）"));
      // Typed as "2024.3.1" on purpose: the stored row must read "2024-03-01".
      type_into(dialog, "term_start", "2024.3.1");
      save_screenshot(dialog, "team_add_dialog");
      // Queued, so that this step returns before the save opens its box.
      click_later(find<QPushButton>(dialog, "team_add_confirm"));
    });
    add.answer_box();
    run_dialog(add, [&](auto done) { open_add_member_dialog(main, "grid", done); });
    QCOMPARE(add.seen(), QStringList{"完成|已添加：孙网格"});

    auto conn = open_local_db();
    // Found by resident_id, because the worker was picked from the residents.
    long long member = *orvel::db::to_int(
        conn->scalar("SELECT id FROM committee_members WHERE resident_id=%s", {int64_t{resident}}));
    auto stored = row_of("committee_members", member);
    QVERIFY(orvel::db::is_null(stored["grid_id"]));
    QCOMPARE(QString::fromStdString(stored.text("term_start")), QString("2024-03-01"));

    // The record is listed again on each call so that the dialog opens on what is stored now. A
    // worker taken from the residents shows no name field to edit.
    auto edit_to = [&](const QString& grid_text) {
      Json record = listed_member("grid", "孙网格");
      ModalScript edit;
      edit.then([&](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("编辑网格员 · 孙网格"));
        QVERIFY(!find<QLineEdit>(dialog, "name"));
        choose(dialog, "grid_id", grid_text);
        click_later(find<QPushButton>(dialog, "team_edit_save"));
      });
      edit.answer_box();
      run_dialog(edit, [&](auto done) { open_edit_member_dialog(main, "grid", record, done); });
    };
    edit_to("东片");
    QCOMPARE(*orvel::db::to_int(row_of("committee_members", member)["grid_id"]), grid);
    // Choosing the no-grid text stores null again, not some grid id.
    edit_to("（不挂网格）");
    QVERIFY(orvel::db::is_null(row_of("committee_members", member)["grid_id"]));
  }

  void stationed_cadres_from_outside_and_from_the_residents() {
    long long resident =
        local_insert("INSERT INTO residents (name) VALUES (%s)", {std::string("钱队员")});
    // Inserted with a resident_id, so this cadre counts as one chosen from the residents; the test
    // checks below that the edit dialog does not let his name or phone be edited.
    local_insert(
        "INSERT INTO committee_members (resident_id, name, role_title, team_type, is_current) "
        "VALUES (%s, %s, %s, %s, 1)",
        {int64_t{resident}, std::string("钱队员"), std::string("驻村队员"),
         std::string("stationed")});
    auto app = login("organiser", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);

    ModalScript add;
    add.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("添加驻村干部"));
      click_later(find<QPushButton>(dialog, "team_add_confirm"));
    });
    // Saving with no name shows a box while the dialog stays open, so the same dialog comes round
    // again to the next step.
    add.answer_box();  // no name: the dialog stays
    add.then([](QWidget* dialog) {
      type_into(dialog, "name", "周队长");
      choose(dialog, "role_title", "辅警");
      click_later(find<QPushButton>(dialog, "team_add_confirm"));
    });
    add.answer_box();
    run_dialog(add, [&](auto done) { open_add_member_dialog(main, "stationed", done); });
    // seen() keeps the boxes in the order they were answered.
    QCOMPARE(add.seen(), (QStringList{"提示|请填写姓名", "完成|已添加驻村干部：周队长"}));

    auto conn = open_local_db();
    long long outsider = *orvel::db::to_int(
        conn->scalar("SELECT id FROM committee_members WHERE name=%s", {std::string("周队长")}));
    ModalScript edit;
    edit.then([](QWidget* dialog) {
      QCOMPARE(field_text(dialog, "name"), QString("周队长"));
      QCOMPARE(find<QComboBox>(dialog, "role_title")->currentText(), QString("辅警"));
      type_into(dialog, "phone", "13900001111");
      choose(dialog, "gender", "男");
      click_later(find<QPushButton>(dialog, "team_edit_save"));
    });
    edit.answer_box();
    Json record = listed_member("stationed", "周队长");
    run_dialog(edit, [&](auto done) { open_edit_member_dialog(main, "stationed", record, done); });
    auto stored = row_of("committee_members", outsider);
    QCOMPARE(QString::fromStdString(stored.text("phone")), QString("13900001111"));
    QCOMPARE(QString::fromStdString(stored.text("gender")), QString("男"));

    ModalScript insider_edit;
    insider_edit.then([](QWidget* dialog) {
      QVERIFY(!find<QLineEdit>(dialog, "name"));
      QVERIFY(!find<QLineEdit>(dialog, "phone"));
      // Closed through a queued call so that this step returns. No box follows, so nothing else is
      // queued, the callback is empty and only finished() is waited for.
      QTimer::singleShot(0, dialog, &QWidget::close);
    });
    open_edit_member_dialog(main, "stationed", listed_member("stationed", "钱队员"), {});
    QTRY_VERIFY(insider_edit.finished());

    // Out of office and back, each asked first.
    ModalScript toggle;
    // Only the confirmation box is queued: the script ends once it has been answered "yes".
    toggle.answer_box("button_yes");
    run_dialog(toggle,
               [&](auto done) { toggle_member(main, listed_member("stationed", "周队长"), done); });
    QCOMPARE(toggle.seen(), QStringList{"确认|确定将「周队长」设为卸任？"});
    QCOMPARE(*orvel::db::to_int(row_of("committee_members", outsider)["is_current"]), 0LL);
    // Taking a member out of office leaves his other fields as they were.
    QCOMPARE(QString::fromStdString(row_of("committee_members", outsider).text("phone")),
             QString("13900001111"));
  }

  void a_member_bound_moved_and_awarded() {
    long long resident =
        local_insert("INSERT INTO residents (name, gender, birth_date) VALUES (%s, %s, %s)",
                     {std::string("李党员"), std::string("女"), std::string("1980-02-03")});
    long long record = local_insert(
        "INSERT INTO party_members (resident_id, name, party_status) VALUES (%s, %s, %s)",
        {int64_t{resident}, std::string("李党员"), std::string("预备党员")});
    auto app = login("organiser", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);

    ModalScript branch;
    branch.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("新增党支部"));
      click_later(find<QPushButton>(dialog, "branch_save"));
    });
    // The save with an empty name is refused with a box. The second save below has no box queued
    // after it, so seen() holds only the refusal.
    branch.answer_box();
    branch.then([](QWidget* dialog) {
      type_into(dialog, "name", "第一党支部");
      type_into(dialog, "secretary_name", "王书记");
      click_later(find<QPushButton>(dialog, "branch_save"));
    });
    run_dialog(branch, [&](auto done) { open_branch_form(main, Json(), done); });
    QCOMPARE(branch.seen(), QStringList{"提示|请填写支部名称"});

    ModalScript bind;
    bind.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("绑定党支部"));
      // The binding dialog starts from the status already stored in the party_members row.
      QCOMPARE(find<QComboBox>(dialog, "party_status")->currentText(), QString("预备党员"));
      click_later(find<QPushButton>(dialog, "binding_save"));
    });
    // Saving without a branch is refused and the dialog stays, so the next step gets it again.
    bind.answer_box();  // no branch chosen
    bind.then([](QWidget* dialog) {
      choose(dialog, "party_branch_id", "第一党支部");
      type_into(dialog, "party_duty", "组织委员");
      save_screenshot(dialog, "branch_binding_dialog");
      click_later(find<QPushButton>(dialog, "binding_save"));
    });
    bind.answer_box();
    run_dialog(bind, [&](auto done) { open_branch_binding(*main, main, resident, done); });
    QCOMPARE(bind.seen(), (QStringList{"提示|请选择党支部", "完成|已绑定党支部：第一党支部"}));
    auto bound = row_of("party_members", record);
    QCOMPARE(QString::fromStdString(bound.text("party_branch")), QString("第一党支部"));
    QCOMPARE(QString::fromStdString(bound.text("duty")), QString("组织委员"));
    // The rest of the resident's record went back as it was.
    QCOMPARE(QString::fromStdString(row_of("residents", resident).text("birth_date")),
             QString("1980-02-03"));

    ModalScript convert;
    convert.then([](QWidget* dialog) {
      // The label shows the stored status before it is converted.
      QCOMPARE(dialog->findChild<QLabel*>("convert_current")->text(), QString("当前：预备党员"));
      choose(dialog, "party_status", "正式党员");
      click_later(find<QPushButton>(dialog, "convert_save"));
    });
    convert.answer_box();
    Json member = listed_party_member("李党员");
    run_dialog(convert, [&](auto done) { open_convert_dialog(main, member, done); });
    QCOMPARE(convert.seen(), QStringList{"完成|已转为「正式党员」"});
    auto converted = row_of("party_members", record);
    QCOMPARE(QString::fromStdString(converted.text("party_status")), QString("正式党员"));
    // Converting keeps the branch that was bound earlier.
    QCOMPARE(QString::fromStdString(converted.text("party_branch")), QString("第一党支部"));

    ModalScript award;
    award.then([](QWidget* dialog) {
      QCOMPARE(field_text(dialog, "name"), QString("李党员"));
      QCOMPARE(field_text(dialog, "party_branch"), QString("第一党支部"));
      // The award form fills in this title by itself. No box is queued after award_save, so the
      // script ends when this step runs.
      QCOMPARE(field_text(dialog, "award_title"), QString("优秀党员"));
      save_screenshot(dialog, "award_form");
      click_later(find<QPushButton>(dialog, "award_save"));
    });
    // Listed again after the conversion so that the award form gets the member's current status
    // and branch.
    member = listed_party_member("李党员");
    run_dialog(award, [&](auto done) { open_award_form(main, member, done); });
    auto conn = open_local_db();
    auto stored = conn->query_one("SELECT * FROM party_excellent_awards WHERE name=%s",
                                  {std::string("李党员")});
    QVERIFY(stored);
    QCOMPARE(*orvel::db::to_int((*stored)["party_member_id"]), record);
    // The award year is taken as the current year.
    QCOMPARE(*orvel::db::to_int((*stored)["award_year"]),
             static_cast<long long>(QDate::currentDate().year()));
  }
};

// Registers the class so that the shared test main can list it and run it by name.
ORVEL_QT_TEST(TeamPartyDialogsTest);
#include "team_party_dialogs_test.moc"
