// The villager groups page against the real in-process server, logged in through the login
// screen: a group made through the form (with its leader picked from the register) appears in
// the list and in the group filters; editing and deleting ask for a selected row, show the
// server's refusals and keep what was typed; a deleted group leaves the filters; a double-click
// shows the group's households; a viewer only looks.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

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

// Drives the groups list page through a logged-in window against the in-process test server, with
// fixtures written straight into the local register by the helpers below. initTestCase seeds a
// staff user, a viewer, a group 东组 with four households and an empty group 空组, and keeps two ids
// for later expectations. The slots share that server and register and run in declaration order,
// so groups added by earlier slots are still listed in later ones. The helpers find rows and
// records by group name, read cells by column key, and list the visible buttons left to right,
// which is how each role's allowed actions are checked.
constexpr const char* kPassword = "Group#Pass123";

// Groups and households made straight in the register, as another office PC would.
long long add_group(const std::string& name, int sort_order) {
  auto conn = open_local_db();
  // Returns the new row id so tests can build the expected filter entries and household lines.
  return *conn->execute("INSERT INTO village_groups (name, sort_order) VALUES (%s, %s)",
                        {name, int64_t{sort_order}})
              .lastrowid;
}

long long add_household(long long group, const std::string& number, const std::string& head,
                        const std::string& address, bool in_recycle_bin = false) {
  auto conn = open_local_db();
  orvel::db::Value house;
  // With an empty address, house stays default-constructed and no house row is made; D-02 uses
  // this to show a line with a blank address.
  if (!address.empty()) {
    house = *conn->execute("INSERT INTO houses (building, address) VALUES ('1栋', %s)", {address})
                 .lastrowid;
  }
  orvel::db::Value deleted;
  // A non-empty deleted_at puts the household in the recycle bin, which group counts and the
  // households window are expected to leave out.
  if (in_recycle_bin) deleted = std::string("2024-01-01 00:00:00");
  return *conn->execute(
                  "INSERT INTO households (house_id, household_no, head_name, group_id, "
                  "deleted_at) VALUES (%s, %s, %s, %s, %s)",
                  {house, number, head, int64_t{group}, deleted})
              .lastrowid;
}

void remove_group(long long id) {
  auto conn = open_local_db();
  // Deletes behind the client's back, so the next save from an open form meets the server's
  // refusal.
  conn->execute("DELETE FROM village_groups WHERE id=%s", {int64_t{id}});
}

// The record of the group named name in the loaded rows, or null.
Json group_named(ListPage* page, const std::string& name) {
  for (const auto& record : page->records()) {
    if (member_text(record, "name") == name) return record;
  }
  return Json();
}

// The table row showing the group named name, or -1.
int row_of(ListPage* page, const std::string& name) {
  for (int row = 0; row < page->model()->rowCount(); ++row) {
    int record = page->model()->row(row).record;
    // Rows whose record index is negative have no record behind them and are skipped.
    if (record >= 0 && member_text(page->records()[record], "name") == name) return row;
  }
  return -1;
}

// The shown cells of a row, column key → text.
QMap<QString, QString> cells_of(ListPage* page, int row) {
  QMap<QString, QString> cells;
  const auto& columns = page->list_kind().columns;
  // Cells are keyed by column key, not header text, because two columns share the header 编号.
  for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
    cells[QString::fromStdString(columns[column].key)] =
        page->model()->index(row, column).data().toString();
  }
  return cells;
}

QStringList items_of(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

QString choice_of(long long id, const QString& name) {
  // Matches the "id · name" form of the entries in the group filter combos.
  return QString("%1 · %2").arg(id).arg(name);
}

QStringList lines_of(QWidget* window, const char* name) {
  QStringList lines;
  for (auto* label : window->findChildren<QLabel*>(name)) lines << label->text();
  return lines;
}

// The visible push buttons of a page, by objectName and text, in layout order.
QStringList buttons_of(ListPage* page) {
  QList<QPair<int, QString>> found;
  for (auto* button : page->findChildren<QPushButton*>()) {
    // isVisibleTo(page) drops buttons hidden for the user's role.
    if (button->isVisibleTo(page)) {
      found.append(
          {button->mapTo(page, QPoint(0, 0)).x(), button->objectName() + " " + button->text()});
    }
  }
  // Pairs sort by x position first and by text on ties, so the list follows the layout from left
  // to right.
  std::sort(found.begin(), found.end());
  QStringList names;
  for (const auto& [x, name] : found) names << name;
  return names;
}

}  // namespace

class GroupPageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The look is installed before any window is built.
    install_look(*qApp);
    start_test_server();
    add_local_user("grouper", kPassword, "staff");
    add_local_user("glancer", kPassword, "viewer");
    east_ = add_group("东组", 1);
    // 东组 gets four households, but D-04 is in the recycle bin, so its expected count is 3; D-02
    // has no address.
    add_household(east_, "D-01", "王大", "东村1号");
    add_household(east_, "D-02", "王二", "");
    // D-03 is inserted last and is expected first in the households window, so its id is kept.
    newest_ = add_household(east_, "D-03", "王三", "东村3号");
    add_household(east_, "D-04", "王四", "东村4号", true);
    add_group("空组", 2);
  }

  void a_group_made_in_the_form_is_listed_and_offered() {
    auto app = login("grouper", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    // The households list is opened first so its group filter exists when the new group is later
    // expected in it.
    ListPage* households = open_list(main, "households");
    QVERIFY(households);
    ListPage* page = open_list(main, "groups");
    QVERIFY(page);
    QCOMPARE(
        buttons_of(page),
        QStringList({"list_query 查询", "list_prev 上一页", "list_next 下一页", "list_print 打印",
                     "list_add 新增村民小组", "group_delete 删除", "group_edit 编辑"}));
    QStringList headers;
    for (int column = 0; column < page->model()->columnCount(); ++column) {
      headers << page->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QCOMPARE(headers,
             QStringList({"编号", "姓名", "编号", "组长", "手机号", "户籍户数", "排序", "备注"}));
    // Households in the recycle bin are not counted.
    QCOMPARE(cells_of(page, row_of(page, "东组"))["household_count"], QString("3"));
    // A count of none reads 0, not blank.
    QCOMPARE(cells_of(page, row_of(page, "空组"))["household_count"], QString("0"));

    QVERIFY(click(page, "list_add"));
    QPointer<QDialog> form = modal_named("group_form");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("新增村民小组"));
    QCOMPARE(form->size(), QSize(520, 480));

    // The leader comes from the register: a search, then the chosen household's head.
    QVERIFY(click(form, "pick_leader"));
    QPointer<QDialog> picker = modal_named("leader_picker");
    QVERIFY(picker);
    QCOMPARE(picker->windowTitle(), QString("选择户籍户 → 填入组长"));
    auto* list = find<QTreeWidget>(picker, "leader_list");
    // The picker fills its list asynchronously from the server, so the wait allows up to 15
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() > 0, 15000);
    {
      ModalScript script;
      script.answer_box();
      QVERIFY(click(picker, "leader_use"));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(), QStringList({"提示|请先选择一户"}));
    }
    type_into(picker, "leader_search", "D-03");
    QVERIFY(click(picker, "leader_query"));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 15000);
    // The picker line uses the single-spaced leader_choice_line format with the household's id.
    QCOMPARE(list->topLevelItem(0)->text(0), QString("#%1 D-03 王三 东村3号").arg(newest_));
    list->setCurrentItem(list->topLevelItem(0));
    save_screenshot(picker, "groups_leader_picker");
    QVERIFY(click(picker, "leader_use"));
    // QPointer turns null if the picker is deleted on closing, so either outcome passes.
    QTRY_VERIFY(!picker || !picker->isVisible());
    QCOMPARE(field_text(form, "leader_name"), QString("王三"));
    save_screenshot(form, "groups_form");

    // Refused before anything is sent; what was typed stays.
    ModalScript script;
    // Each then() acts on the next modal in turn. The first save has a blank name, the second a
    // fractional order, and the third fixes the order and fills the other fields; answer_box
    // dismisses each refusal between them.
    script.then([](QWidget* modal) { click_later(find<QPushButton>(modal, "group_save")); });
    script.answer_box();
    script.then([](QWidget* modal) {
      type_into(modal, "name", " 新三组 ");
      type_into(modal, "sort_order", "1.5");
      click_later(find<QPushButton>(modal, "group_save"));
    });
    script.answer_box();
    script.then([](QWidget* modal) {
      // After a refusal the form keeps the raw typed text, blanks included; trimming applies only
      // to what is sent.
      QCOMPARE(field_text(modal, "name"), QString(" 新三组 "));
      type_into(modal, "sort_order", " -1 ");
      type_into(modal, "code", "X3");
      type_into(modal, "phone", "13800000003");
      type_into(modal, "remark", "新分");
      click_later(find<QPushButton>(modal, "group_save"));
    });
    // The action is empty because the last save is clicked inside the script; this only waits for
    // the page to reload.
    QVERIFY(loads(page, [] {}));
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.seen(), QStringList({"失败|请填写小组名称", "失败|排序请填写整数"}));
    QTRY_VERIFY(!form || !form->isVisible());

    // Saved trimmed, and listed first by its order.
    Json made = group_named(page, "新三组");
    QVERIFY2(!made.is_null(), "the new group is listed");
    // Its sort_order of -1 is below every seeded order, so it is expected in row 0.
    QCOMPARE(row_of(page, "新三组"), 0);
    QCOMPARE(cells_of(page, 0),
             (QMap<QString, QString>{{"id", QString::number(as_number(made["id"]))},
                                     {"name", "新三组"},
                                     {"code", "X3"},
                                     {"leader_name", "王三"},
                                     {"phone", "13800000003"},
                                     {"household_count", "0"},
                                     {"sort_order", "-1"},
                                     {"remark", "新分"}}));
    // The household list may filter by it at once.
    QString offered = choice_of(as_number(made["id"]), "新三组");
    // QTRY lets the households page's filter catch up with the new group.
    QTRY_VERIFY(items_of(find<QComboBox>(households, "filter_group")).contains(offered));
    save_screenshot(app.get(), "groups_list");
  }

  void edit_asks_for_a_row_and_keeps_what_was_typed() {
    auto app = login("grouper", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* households = open_list(main, "households");
    QVERIFY(households);
    ListPage* page = open_list(main, "groups");
    QVERIFY(page);
    // With nothing selected, both edit and delete show the same hint and open no form.
    for (const char* button : {"group_edit", "group_delete"}) {
      ModalScript script;
      script.answer_box();
      QVERIFY(click(page, button));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(), QStringList({"提示|请先选择村民小组"}));
    }

    long long north = add_group("北组", 5);
    // 北组 is added directly to the register, so the page must query again before its row exists.
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    select_rows(page, {row_of(page, "北组")});
    QVERIFY(click(page, "group_edit"));
    QPointer<QDialog> form = modal_named("group_form");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("编辑村民小组"));
    QCOMPARE(field_text(form, "name"), QString("北组"));
    QCOMPARE(field_text(form, "sort_order"), QString("5"));
    type_into(form, "name", "北一组");
    type_into(form, "leader_name", "赵六");
    QVERIFY(loads(page, [&] { click(form, "group_save"); }));
    QVERIFY(!form || !form->isVisible());
    Json edited = group_named(page, "北一组");
    QCOMPARE(as_number(edited["id"]), north);
    QCOMPARE(member_text(edited, "leader_name"), std::string("赵六"));
    // sort_order was not touched in the form and keeps its value 5.
    QCOMPARE(as_number(edited["sort_order"]), 5LL);
    QTRY_VERIFY(
        items_of(find<QComboBox>(households, "filter_group")).contains(choice_of(north, "北一组")));

    // Someone else deleted the group meanwhile: the server's refusal over the form, which
    // stays open with the new name and may be saved again.
    select_rows(page, {row_of(page, "北一组")});
    QVERIFY(click(page, "group_edit"));
    form = modal_named("group_form");
    QVERIFY(form);
    // The group is removed after the form opened, so the form's data is stale and the server
    // refuses the save.
    remove_group(north);
    type_into(form, "name", "北二组");
    ModalScript script;
    script.answer_box();
    QVERIFY(click(form, "group_save"));
    // The refusal needs a server round trip, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    QCOMPARE(script.seen(), QStringList({"失败|组别不存在"}));
    // After a server refusal the form stays open with the new name and an enabled save button, so
    // it can be saved again.
    QVERIFY(form->isVisible());
    QCOMPARE(field_text(form, "name"), QString("北二组"));
    QVERIFY(find<QPushButton>(form, "group_save")->isEnabled());
    form->close();
  }

  void delete_asks_then_removes_or_shows_the_refusal() {
    auto app = login("grouper", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    long long doomed = add_group("待删组", 9);
    ListPage* residents = open_list(main, "residents");
    ListPage* page = open_list(main, "groups");
    QVERIFY(residents && page);
    auto* filter = find<QComboBox>(residents, "filter_group");
    QTRY_VERIFY(items_of(filter).contains(choice_of(doomed, "待删组")));
    // The residents filter is set to the doomed group so the test can check that it resets once
    // the group is deleted.
    filter->setCurrentText(choice_of(doomed, "待删组"));

    // "否" sends nothing.
    select_rows(page, {row_of(page, "待删组")});
    {
      ModalScript script;
      // Answering "否" must send nothing; the later query shows the row is still there.
      script.answer_box("button_no");
      QVERIFY(click(page, "group_delete"));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(),
               QStringList({"确认|删除村民小组「待删组」？\n（仍有户籍户挂靠时不可删）"}));
    }
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QVERIFY(row_of(page, "待删组") >= 0);

    // A group with households stays, and the server says why.
    select_rows(page, {row_of(page, "东组")});
    {
      ModalScript script;
      script.answer_box("button_yes");
      // The first answer confirms the deletion and the second dismisses the server's refusal,
      // which is the last box seen.
      script.answer_box();
      QVERIFY(click(page, "group_delete"));
      QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
      QCOMPARE(script.seen().last(),
               QString("失败|仍有 3 户归属该组别，请先改挂其他组别或清空后再删"));
    }
    // After a failed delete the button is enabled again.
    QVERIFY(find<QPushButton>(page, "group_delete")->isEnabled());
    QVERIFY(row_of(page, "东组") >= 0);

    // An empty group goes, from the list and from the filters; a filter set to it starts over.
    select_rows(page, {row_of(page, "待删组")});
    ModalScript script;
    script.answer_box("button_yes");
    // loads waits for the reload that follows a successful delete.
    QVERIFY(loads(page, [&] { click(page, "group_delete"); }));
    QTRY_VERIFY(script.finished());
    QCOMPARE(row_of(page, "待删组"), -1);
    QTRY_VERIFY(!items_of(filter).contains(choice_of(doomed, "待删组")));
    // With its group gone, the filter falls back to "全部小组", while other groups stay offered.
    QCOMPARE(filter->currentText(), QString("全部小组"));
    QVERIFY(items_of(filter).contains(choice_of(east_, "东组")));
  }

  void double_click_shows_the_households_data() {
    // Runs the double-click checks for both the staff user and the viewer.
    QTest::addColumn<QString>("user");
    QTest::newRow("writer") << "grouper";
    QTest::newRow("viewer") << "glancer";
  }
  void double_click_shows_the_households() {
    QFETCH(QString, user);
    auto app = login(user, kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "groups");
    QVERIFY(page);
    // The viewer sees only the query, paging and print buttons; add, edit and delete are hidden.
    if (user == "glancer") {
      QCOMPARE(buttons_of(page), QStringList({"list_query 查询", "list_prev 上一页",
                                              "list_next 下一页", "list_print 打印"}));
    }
    auto open = [&](const std::string& name) -> QDialog* {
      // Column 1 is the name column. scrollTo makes sure the cell's rectangle is on screen before
      // clicking.
      QModelIndex cell = page->model()->index(row_of(page, name), 1);
      QTableView* table = page->table();
      table->scrollTo(cell);
      QPoint at = table->visualRect(cell).center();
      // A mouse's double-click comes after the first click's press; QTest's sends only the
      // second, which a view takes for a press on its own.
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
      return modal_named("group_households");
    };

    QDialog* window = open("东组");
    QVERIFY(window);
    // The title shows 3, the same count the list shows, without the recycled household.
    QCOMPARE(window->windowTitle(), QString("东组 · 户籍户（3）"));
    QCOMPARE(window->size(), QSize(720, 480));
    // Newest first; the one in the recycle bin is not there.
    QStringList lines = lines_of(window, "group_household");
    QCOMPARE(lines.size(), 3);
    // Household lines are double-spaced, and the last-inserted household comes first.
    QCOMPARE(lines.first(), QString("#%1  D-03  王三  东村3号").arg(newest_));
    // D-02 has no house, so its line has an empty address after the head's name.
    QVERIFY(lines[1].contains("D-02  王二"));
    QVERIFY(lines[2].endsWith("D-01  王大  东村1号"));
    // The empty-state label appears only when the group has no households.
    QVERIFY(lines_of(window, "group_households_empty").isEmpty());
    save_screenshot(window, "groups_households_" + user);
    window->close();

    window = open("空组");
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("空组 · 户籍户（0）"));
    // An empty group shows only the empty-state label and no household lines.
    QCOMPARE(lines_of(window, "group_households_empty"), QStringList({"暂无户籍户归属该村民小组"}));
    QVERIFY(lines_of(window, "group_household").isEmpty());
    window->close();
  }

 private:
  // The 东组 id seeded in initTestCase, used to check that it stays in the filters after another
  // group is deleted.
  long long east_ = 0;
  // The id of D-03, the newest household, expected in the picker line and first in the households
  // window.
  long long newest_ = 0;
};

ORVEL_QT_TEST(GroupPageTest);
#include "group_page_test.moc"
