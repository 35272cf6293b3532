// The register forms and household operations against the real in-process server, logged in
// through the login screen: a household and a resident made through the forms are listed; an
// edit with an incomplete identity number keeps the stored birth date and the register fields
// the form does not show; death and revival; a batch move; the head-change wizard applies what
// it previewed and previews again when the household changed meanwhile; the split wizard keeps
// someone in the old household; the household dialogs and a register picker save; every form is
// pictured into ORVEL_SCREENSHOT_DIR.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "base/paths.h"
#include "client/core/json_text.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "db/sqlite_connection.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;

namespace {

// The clerk account is created with this password in initTestCase and every login in these tests
// uses it, so the two must stay the same.
constexpr const char* kPassword = "Forms#Pass123";
// A valid number: born 1990-03-07, a man.
constexpr const char* kNumber = "110101199003070011";

// Reads the stored residents row straight from the local database, not through the client, so the
// tests check what was actually saved. The query result is dereferenced unchecked, so the id must
// already exist.
orvel::db::Row resident_row(long long id) {
  auto conn = open_local_db();
  return *conn->query_one("SELECT * FROM residents WHERE id=%s", {int64_t{id}});
}

// Seeds a household directly in the database with only its number and head name set, and returns
// the new id from local_insert.
long long add_household(const std::string& number, const std::string& head) {
  return local_insert("INSERT INTO households (household_no, head_name) VALUES (%s, %s)",
                      {number, head});
}

// Seeds one resident of household with the given relation. When no gender is given it is stored as
// "未知".
long long add_member(long long household, const std::string& name, const std::string& relation,
                     const std::string& gender = "未知") {
  return local_insert(
      "INSERT INTO residents (household_id, name, relation, gender) VALUES (%s, %s, %s, %s)",
      {int64_t{household}, name, relation, gender});
}

// The table row of the record with id, or -1.
int row_of_id(ListPage* page, long long id) {
  // Each view row carries a record index into page->records(), and a negative index marks a row
  // with no record, which is skipped. Example: if view row 2 has record 5 and records()[5]["id"]
  // equals id, the result is 2.
  for (int row = 0; row < page->model()->rowCount(); ++row) {
    int record = page->model()->row(row).record;
    if (record >= 0 && as_number(page->records()[record]["id"]) == id) return row;
  }
  // No row matches, for instance when the last search filtered the record out. Callers that need a
  // row check for this before using it.
  return -1;
}

// Returns a copy of the first loaded record whose key, read as text, equals value. Only what the
// page currently holds is searched, so a search must have loaded the record first.
std::optional<Json> record_where(ListPage* page, const char* key, const std::string& value) {
  for (const auto& record : page->records()) {
    if (member_text(record, key) == value) return record;
  }
  return std::nullopt;
}

// Searches the list for q and waits for the answer.
bool search(ListPage* page, const QString& q) {
  // The box is filled first so the query button sends q. The click runs inside loads, which the
  // tests use to wait for the list's reply, and its result is returned.
  find<QLineEdit>(page, "search")->setText(q);
  return loads(page, [&] { click(page, "list_query"); });
}

// Opens the row's context menu and chooses the entry named entry.
void choose_from_row_menu(ListPage* page, int row, const char* entry) {
  // The entry is chosen from a timer rather than after the emit, because a menu opened with a
  // blocking exec would keep the emit from returning. Every 20 ms the timer looks for an active
  // popup menu.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // Stopping first makes sure the entry is chosen only once, even if the timer fires again while
    // the action runs.
    poll.stop();
    // Entries are found by object name, such as "menu_edit". The menu is closed before the action
    // fires. If no entry has that name, the menu simply closes.
    QAction* action = menu->findChild<QAction*>(entry);
    menu->close();
    if (action) action->trigger();
  });
  // The timer is started before the signal so it is already polling when the menu appears. It
  // lives on this function's stack, so it can act only until this function returns.
  poll.start();
  QTableView* table = page->table();
  // The point is the centre of column 1 of the row, in the viewport coordinates that visualRect
  // returns.
  QPoint at = table->visualRect(page->model()->index(row, 1)).center();
  // Emitting the signal reaches the page's context-menu handler without a real right click.
  emit table->customContextMenuRequested(at);
}

// Logs in as the clerk and shows the list of kind searched for q; nullptr when that fails.
ListPage* list_searched(std::unique_ptr<App>& app, const std::string& kind, const QString& q) {
  // app is passed by reference so the App, which the returned page belongs to, outlives this call.
  // nullptr is returned when the login, the opening of the list or the search fails.
  app = login("clerk", kPassword);
  if (!app) return nullptr;
  ListPage* page = open_list(main_of(*app), kind);
  return page && search(page, q) ? page : nullptr;
}

// Selects the record id in page and presses button: the dialog named dialog, or nullptr.
QDialog* open_on_row(ListPage* page, long long id, const char* button, const char* dialog) {
  // The row is selected first because the list buttons act on the selection. The dialog is looked
  // up only when the click went through.
  select_rows(page, {row_of_id(page, id)});
  return click(page, button) ? modal_named(dialog) : nullptr;
}

// A short form for finding a combo box by name, used all through these tests.
QComboBox* choice(QWidget* parent, const char* name) {
  return find<QComboBox>(parent, name);
}

}  // namespace

class RegisterFormsTest : public QObject {
  Q_OBJECT

 private slots:
  // Order matters: the look is installed, the in-process server is started, and only then is the
  // "staff" clerk added that every test logs in as.
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("clerk", kPassword, "staff");
  }

  // Runs through the household form and the resident form, including a refused save and a
  // duplicate identity number.
  void a_household_and_a_resident_made_in_the_forms_are_listed() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* households = open_list(main, "households");
    QVERIFY(households);

    QVERIFY(click(households, "list_add"));
    QPointer<QDialog> form = modal_named("household_form");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("新增户籍户"));
    // The script's steps act on the open modal, and answer_box dismisses the next message box.
    // seen() is then compared against entries written as title|text.
    ModalScript script;
    script.then([](QWidget* modal) {
      // "两亩" is not a number, so this first save is refused with a box that the following
      // answer_box dismisses.
      type_into(modal, "household_no", "F-001");
      type_into(modal, "head_name", "周大");
      type_into(modal, "land_area", "两亩");
      click_later(find<QPushButton>(modal, "household_save"));
    });
    script.answer_box();
    // Runs after the refusal box is closed, on the same, still open form.
    script.then([](QWidget* modal) {
      // The refused field has the focus, and what was typed is still there.
      QCOMPARE(modal->focusWidget(), find<QWidget>(modal, "land_area"));
      QCOMPARE(field_text(modal, "head_name"), QString("周大"));
      type_into(modal, "land_area", "3.5");
      find<QCheckBox>(modal, "is_dibao")->setChecked(true);
      type_into(modal, "dibao_monthly_amount", "600");
      save_screenshot(modal, "forms_household");
      click_later(find<QPushButton>(modal, "household_save"));
    });
    script.answer_box();
    // The wait is 15000 ms because the save goes through the server.
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    // Both boxes appear in order, first the refusal of the land area and then the success of the
    // second save.
    QCOMPARE(script.seen(), QStringList({"失败|户主耕地面积请填写数字（亩）", "完成|已保存"}));
    QVERIFY(search(households, "F-001"));
    auto household = record_where(households, "household_no", "F-001");
    QVERIFY(household);
    QCOMPARE(member_text(*household, "land_area"), std::string("3.5"));
    // Ticking is_dibao shows up in the listed record as the special tag "低保户".
    QCOMPARE(member_text(*household, "special_tags"), std::string("低保户"));
    // The id read from the listed record links the resident created below to this household.
    long long hid = as_number((*household)["id"]);

    ListPage* residents = open_list(main, "residents");
    QVERIFY(residents);
    QVERIFY(click(residents, "list_add"));
    form = modal_named("resident_form");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("新增居民"));
    type_into(form, "name", "周小");
    // Gender and the age line follow from the number as it is typed. The age depends on today's
    // date, so only the suffix with the birth date is checked.
    type_into(form, "id_card", kNumber);
    // The number is read as it is typed.
    QCOMPARE(choice(form, "gender")->currentText(), QString("男"));
    QVERIFY(find<QLabel>(form, "age_line")->text().endsWith("岁（1990-03-07）"));
    // Seventeen characters make an incomplete number, and the age line falls back to its
    // placeholder.
    type_into(form, "id_card", QString(kNumber).left(17));
    QCOMPARE(find<QLabel>(form, "age_line")->text(), QString("年龄：—（证号无效或不完整）"));
    // The full number is typed again so the saved resident gets a birth date from it.
    type_into(form, "id_card", kNumber);
    type_into(form, "household_id", QString::number(hid));
    // The party block shows only for a member, the branch only for the member statuses.
    QVERIFY(!find<QWidget>(form, "party_status")->isVisible());
    // Ticking the member box shows the branch, and choosing "入党积极分子" as status hides it again. The
    // box is unticked before saving so no party data goes with the record.
    find<QCheckBox>(form, "is_party_member")->setChecked(true);
    QVERIFY(find<QWidget>(form, "party_branch")->isVisible());
    choice(form, "party_status")->setCurrentText("入党积极分子");
    QVERIFY(!find<QWidget>(form, "party_branch")->isVisible());
    find<QCheckBox>(form, "is_party_member")->setChecked(false);
    save_screenshot(form, "forms_resident");
    {
      ModalScript saved;
      saved.answer_box();
      // loads waits for the list to reload after the save, while the script answers the success
      // box.
      QVERIFY(loads(residents, [&] { click(form, "resident_save"); }));
      QTRY_VERIFY_WITH_TIMEOUT(saved.finished(), 15000);
      QCOMPARE(saved.seen(), QStringList({"完成|已保存"}));
    }
    // The QPointer turns null because the form was deleted after a successful save.
    QVERIFY(!form);
    QVERIFY(search(residents, "周小"));
    auto resident = record_where(residents, "name", "周小");
    QVERIFY(resident);
    QCOMPARE(member_text(*resident, "gender"), std::string("男"));
    QCOMPARE(as_number((*resident)["household_id"]), hid);
    // The birth date was never typed. It is derived from the number and checked in the stored row.
    QCOMPARE(resident_row(as_number((*resident)["id"])).text("birth_date"),
             std::string("1990-03-07"));

    // The same number again stops before anything is sent.
    QVERIFY(click(residents, "list_add"));
    form = modal_named("resident_form");
    QVERIFY(form);
    type_into(form, "name", "重号");
    type_into(form, "id_card", kNumber);
    // Here the save is clicked from within the script, so the refusal box is answered by the same
    // script.
    ModalScript twice;
    twice.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "resident_save")); });
    twice.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(twice.finished(), 15000);
    // The refusal names the resident who already holds the number, after "#".
    QVERIFY(twice.seen().value(0).startsWith("失败|身份证号已存在：#"));
    QVERIFY(form->isVisible());
    // The button shows "保存" again, so the form is back in its ready state after the refusal.
    QCOMPARE(find<QPushButton>(form, "resident_save")->text(), QString("保存"));
    form->close();
  }

  // The form has no birth date field: an edit under an incomplete number sends the stored date
  // back, and the register rows keep the fields the form does not show.
  void an_edit_keeps_what_the_form_does_not_show() {
    // The rows are seeded directly so the resident has a birth date but no identity number, plus a
    // veteran row with a remark that the resident form never shows.
    long long hid = add_household("F-002", "吴大");
    long long id = local_insert(
        "INSERT INTO residents (household_id, name, relation, birth_date, gender) "
        "VALUES (%s, '吴老', '父亲', '1950-05-05', '男')",
        {int64_t{hid}});
    local_insert(
        "INSERT INTO veterans (resident_id, name, service_status, remark) "
        "VALUES (%s, '吴老', '退役军人', '参加过抗美援朝')",
        {int64_t{id}});
    std::unique_ptr<App> app;
    ListPage* residents = list_searched(app, "residents", "吴老");
    QVERIFY(residents);
    int row = row_of_id(residents, id);
    QVERIFY(row >= 0);
    // The edit is opened through the row's context menu, not a toolbar button.
    choose_from_row_menu(residents, row, "menu_edit");
    QPointer<QDialog> form = modal_named("resident_form");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("编辑居民"));
    // QTRY waits, because the veteran tick may only be set after the form has opened.
    QTRY_VERIFY(find<QCheckBox>(form, "is_veteran")->isChecked());
    QCOMPARE(choice(form, "relation")->currentText(), QString("父亲"));
    // "4101" is too short to yield a birth date, so the save must keep the stored one, which is
    // checked below.
    type_into(form, "id_card", "4101");
    type_into(form, "work_info", "在家务农");
    ModalScript saved;
    saved.answer_box();
    QVERIFY(loads(residents, [&] { click(form, "resident_save"); }));
    QTRY_VERIFY_WITH_TIMEOUT(saved.finished(), 15000);
    QCOMPARE(saved.seen(), QStringList({"完成|已保存"}));
    auto stored = resident_row(id);
    QCOMPARE(stored.text("birth_date"), std::string("1950-05-05"));
    QCOMPARE(stored.text("id_card"), std::string("4101"));
    QCOMPARE(stored.text("work_info"), std::string("在家务农"));
    // The gender stays as stored even though the new number gives none.
    QCOMPARE(stored.text("gender"), std::string("男"));
    auto conn = open_local_db();
    // The veteran row's remark survives the edit of the resident.
    QCOMPARE(conn->query_one("SELECT remark FROM veterans WHERE resident_id=%s", {int64_t{id}})
                 ->text("remark"),
             std::string("参加过抗美援朝"));
  }

  // Registers a death, checks a second attempt is refused, then undoes the death from the menu.
  void death_and_revival() {
    long long hid = add_household("F-003", "郑大");
    long long id = add_member(hid, "郑二", "弟");
    std::unique_ptr<App> app;
    ListPage* residents = list_searched(app, "residents", "郑二");
    QVERIFY(residents);
    QPointer<QDialog> dialog = open_on_row(residents, id, "decease", "decease_dialog");
    QVERIFY(dialog);
    QCOMPARE(find<QLabel>(dialog, "decease_who")->text(), QString("居民：#%1 郑二").arg(id));
    // The death date field opens already filled.
    QVERIFY(!field_text(dialog, "death_date").isEmpty());
    // A dotted, unpadded date is accepted and stored in the normalized form checked below.
    type_into(dialog, "death_date", "2024.5.1");
    type_into(dialog, "death_cause", "病故");
    save_screenshot(dialog, "forms_decease");
    ModalScript script;
    script.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "decease_confirm")); });
    // The confirmation is answered with yes, then the result box is dismissed.
    script.answer_box("button_yes");
    script.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    QCOMPARE(
        script.seen().value(0),
        QString("确认|确认登记 #%1 郑二 去世？\n\n登记后将移出户籍户，进入已故人员库。").arg(id));
    QVERIFY(script.seen().value(1).startsWith("完成|已登记去世"));
    auto dead = resident_row(id);
    QCOMPARE(dead.text("life_status"), std::string("去世"));
    QCOMPARE(dead.text("death_date"), std::string("2024-05-01"));
    // A deceased resident is taken out of the household, so household_id is null.
    QVERIFY(orvel::db::is_null(dead["household_id"]));

    // The deceased are listed under "去世", where the menu offers the undoing.
    choice(residents, "filter_life_status")->setCurrentText("去世");
    QVERIFY(search(residents, "郑二"));
    int row = row_of_id(residents, id);
    QVERIFY(row >= 0);
    {
      // A second death registration on a deceased resident only gets a hint box, with no
      // confirmation.
      ModalScript again;
      again.answer_box();
      select_rows(residents, {row});
      QVERIFY(click(residents, "decease"));
      QTRY_VERIFY(again.finished());
      QCOMPARE(again.seen(), QStringList({"提示|该居民已登记去世，可在「去世」筛选中查看"}));
    }
    // The answers are queued before the menu is opened, because the confirmation appears while the
    // menu action runs.
    ModalScript revive;
    revive.answer_box("button_yes");
    revive.answer_box();
    choose_from_row_menu(residents, row, "menu_revive");
    QTRY_VERIFY_WITH_TIMEOUT(revive.finished(), 15000);
    QCOMPARE(
        revive.seen().value(0),
        QString("确认|确认撤销居民 #%1 的去世登记？\n将恢复在世，并尽量迁回原户籍户。").arg(id));
    auto alive = resident_row(id);
    QCOMPARE(alive.text("life_status"), std::string("在世"));
    // The revival puts the resident back into the household they were removed from.
    QCOMPARE(alive.integer("household_id"), int64_t{hid});
    choice(residents, "filter_life_status")->setCurrentText("在世");
  }

  void a_batch_move_of_three() {
    long long from = add_household("F-004", "冯大");
    long long to = add_household("F-005", "冯二");
    std::vector<long long> ids = {add_member(from, "冯甲", "子"), add_member(from, "冯乙", "女"),
                                  add_member(from, "冯丙", "孙子")};
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* residents = open_list(main_of(*app), "residents");
    QVERIFY(residents);
    {
      // With nothing selected, the batch move only shows a hint and opens no dialog.
      ModalScript none;
      none.answer_box();
      residents->table()->clearSelection();
      QVERIFY(click(residents, "batch_move"));
      QTRY_VERIFY(none.finished());
      QCOMPARE(none.seen(), QStringList({"提示|请先多选居民（Ctrl/Shift）"}));
    }
    // The search for "冯" lists all three members so that they can be selected together.
    QVERIFY(search(residents, "冯"));
    std::vector<int> rows;
    for (long long id : ids) rows.push_back(row_of_id(residents, id));
    select_rows(residents, rows);
    QVERIFY(click(residents, "batch_move"));
    QPointer<QDialog> dialog = modal_named("batch_move_dialog");
    QVERIFY(dialog);
    QCOMPARE(find<QLabel>(dialog, "batch_count")->text(), QString("已选 3 人"));
    type_into(dialog, "household_id", QString::number(to));
    // The relation chosen here is applied to every resident moved.
    choice(dialog, "relation")->setCurrentText("家属");
    save_screenshot(dialog, "forms_batch_move");
    ModalScript script;
    script.then(
        [](QWidget* modal) { click_later(find<QPushButton>(modal, "batch_move_confirm")); });
    script.answer_box("button_yes");
    script.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    // The confirmation names the count, and the result reports 3 successes and 0 failures.
    QCOMPARE(script.seen(), QStringList({"确认|确认批量迁入 3 人？", "完成|成功 3，失败 0"}));
    for (long long id : ids) {
      auto moved = resident_row(id);
      QCOMPARE(moved.integer("household_id"), int64_t{to});
      QCOMPARE(moved.text("relation"), std::string("家属"));
    }

    // The batch death names the head among them.
    long long head = add_member(to, "冯二", "户主");
    QVERIFY(search(residents, "冯"));
    select_rows(residents, {row_of_id(residents, head), row_of_id(residents, ids[0])});
    QVERIFY(click(residents, "batch_decease"));
    dialog = modal_named("batch_decease_dialog");
    QVERIFY(dialog);
    save_screenshot(dialog, "forms_batch_decease");
    ModalScript deaths;
    deaths.then(
        [](QWidget* modal) { click_later(find<QPushButton>(modal, "batch_decease_confirm")); });
    deaths.answer_box("button_yes");
    deaths.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(deaths.finished(), 15000);
    // Entry 0 is the confirmation, and entry 1 the result, which names the former head and that
    // household's id.
    QCOMPARE(deaths.seen().value(1),
             QString("完成|成功 2，失败 0\n原户主：冯二(户#%1)\n请及时做户主变更").arg(to));

    // One resident moves out through the row's menu.
    QVERIFY(search(residents, "冯乙"));
    choose_from_row_menu(residents, row_of_id(residents, ids[1]), "menu_move");
    dialog = modal_named("move_dialog");
    QVERIFY(dialog);
    // The move dialog opens with the chosen resident's id already filled in.
    QCOMPARE(field_text(dialog, "resident_id"), QString::number(ids[1]));
    save_screenshot(dialog, "forms_move");
    ModalScript out;
    out.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "move_confirm")); });
    out.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(out.finished(), 15000);
    QCOMPARE(out.seen(), QStringList({"完成|已登记迁入/迁出"}));
    // Nothing else is filled in before confirming, and the resident ends up with no household.
    QVERIFY(orvel::db::is_null(resident_row(ids[1])["household_id"]));
  }

  // Checks that the head change applies the previewed plan and rejects a plan that has gone stale.
  void the_head_change_applies_what_was_previewed() {
    long long hid = add_household("F-006", "陈大");
    add_member(hid, "陈大", "户主", "男");
    long long wife = add_member(hid, "陈妻", "妻", "女");
    add_member(hid, "陈子", "子", "男");
    std::unique_ptr<App> app;
    ListPage* households = list_searched(app, "households", "F-006");
    QVERIFY(households);
    QPointer<QDialog> wizard = open_on_row(households, hid, "household_head", "head_change_wizard");
    QVERIFY(wizard);
    QCOMPARE(wizard->windowTitle(), QString("户主变更向导"));
    // The first member who is not the head is offered first.
    QTRY_VERIFY_WITH_TIMEOUT(choice(wizard, "new_head"), 15000);
    QCOMPARE(choice(wizard, "new_head")->currentText(), QString("#%1 陈妻（妻）").arg(wife));
    auto* summary = find<QLabel>(wizard, "preview_summary");
    QTRY_VERIFY_WITH_TIMEOUT(!summary->text().isEmpty(), 15000);
    // One relation_ line edit is shown per member, three here including the head.
    QTRY_COMPARE(wizard->findChildren<QLineEdit*>(QRegularExpression("^relation_")).size(), 3);
    save_screenshot(wizard, "forms_head_change");

    // Someone joins the household after the preview: the plan is stale, said, previewed again.
    long long late = add_member(hid, "陈女", "女", "女");
    {
      ModalScript stale;
      stale.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "head_confirm")); });
      stale.answer_box();
      QTRY_VERIFY_WITH_TIMEOUT(stale.finished(), 15000);
      QCOMPARE(stale.seen(), QStringList({"失败|户内成员已变化，请重新预览"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        wizard->findChild<QLineEdit*>(QString("relation_%1").arg(late)) != nullptr, 15000);
    QCOMPARE(resident_row(wife).text("relation"), std::string("妻"));

    ModalScript applied;
    applied.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "head_confirm")); });
    applied.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(applied.finished(), 15000);
    // Only the start of the result is checked, since the count of updated relations follows it.
    QVERIFY(applied.seen().value(0).startsWith("完成|户主已变更为：陈妻\n已更新关系 "));
    QCOMPARE(resident_row(wife).text("relation"), std::string("户主"));
  }

  // Checks that a split has to leave at least one member behind in the old household.
  void the_split_keeps_someone_behind() {
    long long hid = add_household("F-007", "林大");
    add_member(hid, "林大", "户主", "男");
    long long son = add_member(hid, "林子", "子", "男");
    std::unique_ptr<App> app;
    ListPage* households = list_searched(app, "households", "F-007");
    QVERIFY(households);
    QPointer<QDialog> wizard = open_on_row(households, hid, "household_split", "split_wizard");
    QVERIFY(wizard);
    // field_text is compared against "<no field>", so the wait also needs the field to exist, not
    // just to be filled.
    QTRY_VERIFY_WITH_TIMEOUT(!field_text(wizard, "household_no").isEmpty() &&
                                 field_text(wizard, "household_no") != "<no field>",
                             15000);
    // There is one take_ box per member, two here.
    QTRY_COMPARE(wizard->findChildren<QCheckBox*>(QRegularExpression("^take_")).size(), 2);
    save_screenshot(wizard, "forms_split");
    // Ticking every box would take the whole household, and the confirm is refused with a hint.
    for (auto* box : wizard->findChildren<QCheckBox*>(QRegularExpression("^take_"))) {
      box->setChecked(true);
    }
    {
      ModalScript all;
      all.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "split_confirm")); });
      all.answer_box();
      QTRY_VERIFY_WITH_TIMEOUT(all.finished(), 15000);
      QCOMPARE(all.seen(), QStringList({"提示|请至少留一人在原户"}));
    }
    for (auto* box : wizard->findChildren<QCheckBox*>(QRegularExpression("^take_"))) {
      // Only the son's box stays ticked.
      box->setChecked(box->objectName() == QString("take_%1").arg(son));
    }
    ModalScript split;
    split.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "split_confirm")); });
    split.answer_box("button_yes");
    split.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(split.finished(), 15000);
    QCOMPARE(split.seen().value(0),
             QString("确认分户|将带走 1 人建立新户，原户保留其余成员。确定？"));
    QVERIFY(split.seen().value(1).startsWith("完成|已分户\n新户 #"));
    // After the split the son belongs to a different household.
    QVERIFY(resident_row(son).integer("household_id") != hid);
  }

  void the_household_dialogs_save() {
    long long hid = add_household("F-008", "杨大");
    long long group =
        local_insert("INSERT INTO village_groups (name, sort_order) VALUES ('杨组', 1)");
    std::unique_ptr<App> app;
    ListPage* households = list_searched(app, "households", "F-008");
    QVERIFY(households);

    // Each step is one button, its dialog, how it is filled and its save button. An empty done
    // means no box follows the save, so none is answered.
    struct Step {
      const char* button;
      const char* dialog;
      std::function<void(QDialog*)> fill;
      const char* save;
      QString done;  // the box after the save; empty: none
    };
    const Step steps[] = {
        {"household_flags", "flags_dialog",
         [](QDialog* d) {
           find<QCheckBox>(d, "is_vacant")->setChecked(true);
           type_into(d, "actual_address", "县城幸福路");
         },
         "flags_save", "完成|已保存标记"},
        {"household_land", "land_dialog",
         [](QDialog* d) {
           // The land dialog opens at "0" because the household was seeded without land.
           QCOMPARE(field_text(d, "land_area"), QString("0"));
           type_into(d, "land_area", "2.5");
         },
         "land_save", "完成|已保存户主耕地面积"},
        {"household_group", "group_dialog",
         [group](QDialog* d) {
           // Group entries read as "id · name". QTRY waits because the groups may arrive after the
           // dialog opens.
           QString entry = QString("%1 · 杨组").arg(group);
           QTRY_VERIFY(choice(d, "group")->findText(entry) >= 0);
           choice(d, "group")->setCurrentText(entry);
         },
         "household_group_save", ""},
    };
    for (const Step& step : steps) {
      select_rows(households, {row_of_id(households, hid)});
      QVERIFY(click(households, step.button));
      QPointer<QDialog> dialog = modal_named(step.dialog);
      QVERIFY2(dialog, step.dialog);
      step.fill(dialog);
      save_screenshot(dialog, QString("forms_") + step.dialog);
      ModalScript done;
      if (!step.done.isEmpty()) done.answer_box();
      // The save runs inside loads because every dialog's save reloads the list.
      QVERIFY(loads(households, [&] { click(dialog, step.save); }));
      QTRY_VERIFY_WITH_TIMEOUT(done.finished(), 15000);
      if (!step.done.isEmpty()) QCOMPARE(done.seen(), QStringList({step.done}));
      QVERIFY(!dialog);
    }
    // All three saves show in the record from the final reload: the vacant flag, the address, the
    // land and the group.
    auto household = record_where(households, "household_no", "F-008");
    QVERIFY(household);
    QCOMPARE(member_text(*household, "flag_tags"), std::string("空挂"));
    QCOMPARE(member_text(*household, "actual_address"), std::string("县城幸福路"));
    QCOMPARE(member_text(*household, "land_area"), std::string("2.5"));
    QCOMPARE(member_text(*household, "group_name"), std::string("杨组"));
  }

  void a_resident_joins_a_register_through_the_picker() {
    long long hid = add_household("F-009", "黄大");
    long long id = add_member(hid, "黄兵", "子", "男");
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* veterans = open_list(main_of(*app), "veterans");
    QVERIFY(veterans);
    QVERIFY(click(veterans, "list_add"));
    QPointer<QDialog> picker = modal_named("register_picker");
    QVERIFY(picker);
    QCOMPARE(picker->windowTitle(), QString("从居民选择 → 军人"));
    auto* list = find<QTreeWidget>(picker, "pick_list");
    // One search at a time: the first one, run at opening, ends before the next may start.
    QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>(picker, "pick_query")->isEnabled(), 15000);
    type_into(picker, "pick_search", "黄兵");
    QVERIFY(click(picker, "pick_query"));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 15000);
    QVERIFY(list->topLevelItem(0)->text(0).startsWith(QString("#%1 黄兵").arg(id)));
    list->setCurrentItem(list->topLevelItem(0));
    choice(picker, "service_status")->setCurrentText("现役军人");
    // The date is typed without separators. Only the first ten characters of the stored value are
    // compared, since it may carry more.
    type_into(picker, "enlist_date", "20200901");
    save_screenshot(picker, "forms_register_picker");
    QVERIFY(loads(veterans, [&] { click(picker, "pick_confirm"); }));
    QVERIFY(!picker);
    auto conn = open_local_db();
    auto row = conn->query_one(
        "SELECT service_status, enlist_date FROM veterans WHERE resident_id=%s", {int64_t{id}});
    QVERIFY(row);
    QCOMPARE(row->text("service_status"), std::string("现役军人"));
    QCOMPARE(row->text("enlist_date").substr(0, 10), std::string("2020-09-01"));
  }

  // "导出" saves the list as a workbook where the user chooses; for residents after the
  // condition dialog, which refuses a bound that is no number.
  void lists_export_to_a_chosen_file() {
    // The temporary folder and the exported files in it are removed when the test ends.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* houses = open_list(main_of(*app), "houses");
    QVERIFY(houses);
    QString path = folder.filePath("房屋.xlsx");
    QString proposed;
    ModalScript saved;
    // The file dialog is answered with path, and the name it proposed is kept in proposed.
    saved.choose_file(path, &proposed);
    saved.answer_box();
    QVERIFY(click(houses, "list_export"));
    QTRY_VERIFY_WITH_TIMEOUT(saved.finished(), 15000);
    // The proposed name follows the list's kind.
    QCOMPARE(proposed, QString("houses.xlsx"));
    QCOMPARE(saved.seen(), QStringList({"完成|已导出到\n" + path}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, and zip files begin with "PK".
    QCOMPARE(file.read(2), QByteArray("PK"));

    ListPage* residents = open_list(main_of(*app), "residents");
    QVERIFY(residents);
    QVERIFY(click(residents, "list_export"));
    QDialog* dialog = modal_named("condition_export");
    QVERIFY(dialog);
    save_screenshot(dialog, "forms_condition_export");
    QString people = folder.filePath("居民.xlsx");
    ModalScript condition;
    condition.then([](QWidget* modal) {
      // A bound that is not a number is refused before any file is asked for.
      type_into(modal, "age_min", "八十");
      click_later(find<QPushButton>(modal, "condition_go"));
    });
    condition.answer_box();
    condition.then([](QWidget* modal) {
      type_into(modal, "age_min", "80");
      click_later(find<QPushButton>(modal, "condition_go"));
    });
    condition.choose_file(people, &proposed);
    condition.answer_box();
    QTRY_VERIFY_WITH_TIMEOUT(condition.finished(), 15000);
    QCOMPARE(condition.seen().value(0), QString("提示|年龄下限请填数字"));
    // The second proposed name carries the lower bound of 80 that was typed.
    QCOMPARE(proposed, QString("居民_80~*岁_足月.xlsx"));
    QCOMPARE(condition.seen().value(1), "完成|已导出到\n" + people);
    QVERIFY(QFile::exists(people));
  }

  void the_house_form_saves() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* houses = open_list(main_of(*app), "houses");
    QVERIFY(houses);
    // Esc leaves without saving.
    QVERIFY(click(houses, "list_add"));
    QPointer<QDialog> form = modal_named("house_form");
    QVERIFY(form);
    type_into(form, "building", "不存");
    // Esc closes the form without saving; the search further down shows that "不存" was never
    // stored.
    QTest::keyClick(find<QLineEdit>(form, "building"), Qt::Key_Escape);
    QTRY_VERIFY(!form);

    QVERIFY(click(houses, "list_add"));
    form = modal_named("house_form");
    QVERIFY(form);
    // The house form opens at a fixed size of 480 by 460.
    QCOMPARE(form->size(), QSize(480, 460));
    // The building is typed with spaces around it, yet the record is found as "9栋", so this form
    // trims what it saves.
    type_into(form, "building", " 9栋 ");
    type_into(form, "room_no", "901");
    save_screenshot(form, "forms_house");
    // Enter saves, as in every form.
    QVERIFY(
        loads(houses, [&] { QTest::keyClick(find<QLineEdit>(form, "room_no"), Qt::Key_Return); }));
    QVERIFY(!form);
    QVERIFY(search(houses, "9栋"));
    QVERIFY(record_where(houses, "building", "9栋"));
    QVERIFY(search(houses, "不存"));
    // An empty result confirms that the form left with Esc stored nothing.
    QVERIFY(houses->records().empty());
  }
};

// Registers the test class with the project's Qt test runner.
ORVEL_QT_TEST(RegisterFormsTest);
#include "register_forms_test.moc"
