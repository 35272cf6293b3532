// The office pages against the real in-process server over a generated village, logged in
// through the login screen: the workbench's figures and the lists its cards open, the change
// history past its first page, the recycle bin, notices, disputes, the building tree, grids and
// the report downloads, each pictured into ORVEL_SCREENSHOT_DIR.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "base/clock.h"
#include "base/paths.h"
#include "client/core/api.h"
#include "client/core/json_text.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "db/sqlite_connection.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"
#include "tools/gen/village_generator.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;

namespace {

// Drives the real client windows against an in-process test server over a generated village of 60
// households. initTestCase starts the server, adds staff, admin and viewer users with one
// password, and fills the default database. Each slot then logs in through the login screen and
// works the pages by widget object name. The helpers read the parameters a list page last sent,
// find workbench count rows by their "group/label" property, find records by id and check soft
// deletion straight in the local database. Several slots insert rows directly before logging in so
// that the pages load them.
constexpr const char* kPassword = "Office#Pass123";
const QString kAbsent = "<absent>";

// Returns the first value sent under key, or kAbsent, so a parameter that was never sent differs
// from one sent empty.
QString param(const Params& params, const char* key) {
  for (const auto& [name, value] : params) {
    if (name == key) return QString::fromStdString(value);
  }
  return kAbsent;
}

// The workbench's count row "group/label", or nullptr before the counts are drawn.
QWidget* count_row(QWidget* bench, const QString& label) {
  for (QWidget* row : bench->findChildren<QWidget*>("count_row")) {
    if (row->property("label").toString() == label) return row;
  }
  return nullptr;
}

QString count_value(QWidget* bench, const QString& label) {
  QWidget* row = count_row(bench, label);
  // The "<no row>" text makes a missing row fail the comparison readably rather than dereference
  // null.
  if (!row) return "<no row>";
  // Assumes every count row has a "count_value" label child.
  return row->findChild<QLabel*>("count_value")->text();
}

// The row of the record with id (and entity type, where the list mixes them), or -1.
int row_of(ListPage* page, long long id, const std::string& type = {}) {
  const auto& records = page->records();
  for (size_t i = 0; i < records.size(); ++i) {
    // When type is empty, only the id is matched.
    if (as_number(records[i].value("id", Json())) == id &&
        (type.empty() || member_text(records[i], "entity_type") == type)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool is_deleted(const char* table, long long id) {
  auto conn = open_local_db();
  // Reads deleted_at directly from the database, bypassing the API, so the check does not depend
  // on how the server filters deleted rows.
  auto row = conn->query_one(std::string("SELECT deleted_at FROM ") + table + " WHERE id=%s",
                             {int64_t{id}});
  // A row counts as deleted only if it exists and deleted_at is not SQL NULL (std::monostate). A
  // missing row reads as not deleted.
  return row && !std::holds_alternative<std::monostate>((*row)["deleted_at"]);
}

}  // namespace

class OfficePagesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("clerk", kPassword, "staff");
    add_local_user("boss", kPassword, "admin");
    add_local_user("looker", kPassword, "viewer");
    // The village is written straight into the default database file before any client logs in.
    orvel::db::ConnectionScope conn(orvel::db::connect_sqlite(orvel::default_db_path().string()));
    orvel::gen::Options options;
    options.households = 60;
    // The seed is logged, so a failing run's village can be identified.
    qInfo("village seed %llu", static_cast<unsigned long long>(options.seed));
    orvel::gen::generate(*conn, options);
    conn.close();
  }

  void workbench_shows_the_counts() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    auto* bench = find<QWidget>(main, "workbench");
    QVERIFY(bench);
    // The counts arrive after login, so the test waits up to 15 seconds for the first row before
    // reading any values.
    QTRY_VERIFY_WITH_TIMEOUT(count_row(bench, "户籍人口/在世居民"), 15000);
    // The expected figures are fetched from /api/stats by the test itself, so each card must show
    // the server's own number.
    Json stats = api().get("/api/stats");
    const std::pair<const char*, const char*> shown[] = {
        {"户籍人口/在世居民", "residents"}, {"户籍人口/男", "male"},
        {"年龄结构/60岁及以上", "age_60_plus"}, {"户籍户态/户籍户", "households"},
        {"户籍户态/房屋", "houses"},           {"死亡人口/已去世", "deceased"}};
    for (const auto& [label, key] : shown) {
      QCOMPARE(count_value(bench, label), QString::number(as_number(stats[key])));
    }
    // This guards against every comparison above passing on an empty village.
    QVERIFY(as_number(stats["residents"]) > 0);
    QVERIFY(!find<QLabel>(bench, "workbench_intro")->text().contains("加载中"));
    QVERIFY(find<QLabel>(bench, "workbench_asof")->text().endsWith("点数字进入列表"));
    save_screenshot(app.get(), "office_workbench");
  }

  void count_card_opens_a_visibly_filtered_list() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    auto* bench = find<QWidget>(main, "workbench");
    QTRY_VERIFY_WITH_TIMEOUT(count_row(bench, "高龄人员/60岁及以上"), 15000);
    // The residents page is created before the click so that find_list_page can return it and its
    // sent parameters can be watched.
    main->_ensure_page("residents");
    ListPage* residents = find_list_page(*main, "residents");
    QTest::mouseClick(count_row(bench, "高龄人员/60岁及以上"), Qt::LeftButton);
    // The jump is finished once the residents page has sent age_min=60. Only then are the current
    // kind, the condition label and the records checked.
    QTRY_COMPARE_WITH_TIMEOUT(param(residents->shown_params(), "age_min"), QString("60"), 15000);
    QCOMPARE(main->current_kind(), std::string("residents"));
    auto* bounds = find<QLabel>(residents, "filter_bounds");
    QVERIFY(bounds->isVisibleTo(residents));
    QCOMPARE(bounds->text(), QString("已加条件：年龄 60岁及以上"));
    for (const auto& record : residents->records()) {
      QVERIFY(as_number(record.value("age", Json())) >= 60);
    }
    save_screenshot(app.get(), "office_jump_residents");
    // "重置" lifts the condition: later searches and exports are not narrowed behind the
    // user's back.
    QVERIFY(loads(residents, [&] { click(residents, "filter_reset"); }));
    // After reset, age_min is no longer sent at all, and the condition label is hidden.
    QCOMPARE(param(residents->shown_params(), "age_min"), kAbsent);
    QVERIFY(!bounds->isVisibleTo(residents));
  }

  void change_history_pages_past_the_first_hundred() {
    // Inserts 150 log rows so that the total passes one page of 100 records.
    for (int i = 0; i < 150; ++i) {
      local_insert(
          "INSERT INTO change_logs (entity_type, entity_id, action, field_name, old_value, "
          "new_value, detail, created_at) VALUES ('resident', %s, 'update', 'phone', '1', '2', "
          "%s, '2026-01-01 08:00:00')",
          {int64_t{i + 1}, "测试改号" + std::to_string(i)});
    }
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "change_logs");
    QVERIFY(page);
    QVERIFY(page->total().value_or(0) >= 150);
    QCOMPARE(page->records().size(), size_t(100));
    QVERIFY(find<QLabel>(page, "page_label")->text().contains("第 1/"));
    // The first record of page 1 must not appear on page 2. This shows that the page parameter
    // really moved the window.
    long long first = as_number(page->records().front()["id"]);
    QVERIFY(loads(page, [&] { click(page, "list_next"); }));
    QCOMPARE(page->page(), 2);
    QCOMPARE(param(page->shown_params(), "page"), QString("2"));
    QVERIFY(!page->records().empty());
    QVERIFY(row_of(page, first) < 0);
    // The field column shows its label; the operator falls back to the login name.
    QVERIFY(!page->rows().front().cells[4].empty());

    // Running a new query on a filter returns to page 1 and narrows every record to that action.
    find<QComboBox>(page, "filter_action")->setCurrentText("decease");
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(param(page->shown_params(), "action"), QString("decease"));
    QCOMPARE(page->page(), 1);
    for (const auto& record : page->records()) QCOMPARE(member_text(record, "action"), std::string("decease"));
    save_screenshot(app.get(), "office_change_logs");
  }

  void recycle_bin_restores_by_kind() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    // Two living residents and a new household with no members are deleted through the API, so
    // that each lands in the bin.
    Json living = api().get("/api/residents", {{"page_size", "2"}, {"life_status", "在世"}});
    long long a = as_number(living["items"][0]["id"]), b = as_number(living["items"][1]["id"]);
    long long empty = local_insert(
        "INSERT INTO households (household_no, head_name) VALUES ('RB-1', '回收户主')");
    api().del("/api/residents/" + std::to_string(a));
    api().del("/api/residents/" + std::to_string(b));
    api().del("/api/households/" + std::to_string(empty));

    ListPage* bin = open_list(main, "recycle");
    QVERIFY(bin);
    // The bin mixes entity types whose ids can collide, so each row is found by id and type
    // together.
    int rows[] = {row_of(bin, a, "resident"), row_of(bin, b, "resident"),
                  row_of(bin, empty, "household")};
    for (int row : rows) QVERIFY(row >= 0);
    save_screenshot(app.get(), "office_recycle");
    // All three rows are restored in one action. The closing box must report the count per kind: 2
    // residents and 1 household.
    select_rows(bin, {rows[0], rows[1], rows[2]});
    ModalScript done;
    done.answer_box();
    QVERIFY(click(bin, "recycle_restore"));
    QTRY_VERIFY_WITH_TIMEOUT(done.finished(), 15000);
    QCOMPARE(done.seen(), QStringList({"完成|居民 恢复 2\n户籍户 恢复 1"}));
    // The database must show deleted_at cleared for each restored row, not just the rows gone from
    // the bin.
    QVERIFY(!is_deleted("residents", a));
    QVERIFY(!is_deleted("residents", b));
    QVERIFY(!is_deleted("households", empty));
    QTRY_VERIFY_WITH_TIMEOUT(row_of(bin, a, "resident") < 0, 15000);
    // A clerk may restore but not purge.
    QVERIFY(!find<QPushButton>(bin, "recycle_purge"));
    ListPage* residents = open_list(main, "residents");
    QVERIFY(residents);
    // Searching by the first resident's id card confirms that the resident is back in the normal
    // list.
    QVERIFY(loads(residents, [&] { residents->load(1, member_text(living["items"][0], "id_card")); }));
    QVERIFY(row_of(residents, a) >= 0);
  }

  void a_published_notice_is_pinned_and_read_as_typed() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* notices = open_list(main, "notices");
    QVERIFY(notices);
    // A clerk's notice list asks for drafts too; a viewer's list does not, as the next slot
    // checks.
    QCOMPARE(param(notices->shown_params(), "include_draft"), QString("true"));
    QVERIFY(click(notices, "notice_add"));
    QDialog* dialog = modal_named("notice_form");
    QVERIFY(dialog);
    // Without a title nothing is sent and what was typed stays.
    find<QPlainTextEdit>(dialog, "content")->setPlainText("<b>明天</b>停水");
    ModalScript refused;
    refused.answer_box();
    QVERIFY(click(dialog, "notice_save"));
    QTRY_VERIFY_WITH_TIMEOUT(refused.finished(), 15000);
    QCOMPARE(refused.seen(), QStringList({"提示|请填写标题"}));
    // The refused save keeps the dialog open, so the title and pin can still be added to the same
    // form.
    QVERIFY(dialog->isVisible());
    type_into(dialog, "title", "停水通知");
    find<QCheckBox>(dialog, "is_pinned")->setChecked(true);
    QVERIFY(loads(notices, [&] { click(dialog, "notice_save"); }));
    QVERIFY(!notices->records().empty());
    QCOMPARE(member_text(notices->records().front(), "title"), std::string("停水通知"));
    // Column 1 shows the pinned flag, and the new notice sorts first.
    QCOMPARE(notices->rows().front().cells[1], std::string("是"));
    save_screenshot(app.get(), "office_notices");

    // The workbench lists it with its star; opening it shows the content as plain text.
    main->show_kind("workbench");
    auto* bench = find<QWidget>(main, "workbench");
    QPushButton* item = nullptr;
    // The workbench's notice buttons load asynchronously, so the check polls until a button
    // starting with the star and the title appears.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (auto* button : bench->findChildren<QPushButton*>("notice_item")) {
            if (button->text().startsWith("★ 停水通知")) item = button;
          }
          return item != nullptr;
        }(),
        15000);
    click_later(item);
    QDialog* view = modal_named("notice_view");
    QVERIFY(view);
    // The content must come back exactly as typed, tags included, and not be rendered as markup.
    QCOMPARE(find<QPlainTextEdit>(view, "notice_content")->toPlainText(),
             QString("<b>明天</b>停水"));
    QVERIFY(click(view, "notice_close"));
  }

  void a_viewer_reads_without_drafts_or_writing_buttons() {
    auto app = login("looker", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* notices = open_list(main, "notices");
    QVERIFY(notices);
    // A viewer's list does not include drafts, and the add, edit and delete buttons are not even
    // created.
    QCOMPARE(param(notices->shown_params(), "include_draft"), QString("false"));
    for (const char* button : {"notice_add", "notice_edit", "notice_delete"}) {
      QVERIFY2(!find<QPushButton>(notices, button), button);
    }
    ListPage* disputes = open_list(main, "disputes");
    QVERIFY(disputes);
    // Both roles' dispute lists send mine=true.
    QCOMPARE(param(disputes->shown_params(), "mine"), QString("true"));
    QVERIFY(!find<QPushButton>(disputes, "dispute_add"));
  }

  void a_dispute_closed_without_a_date_takes_today() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* disputes = open_list(main_of(*app), "disputes");
    QVERIFY(disputes);
    QCOMPARE(param(disputes->shown_params(), "mine"), QString("true"));
    QVERIFY(click(disputes, "dispute_add"));
    QDialog* dialog = modal_named("dispute_form");
    QVERIFY(dialog);
    // A new dispute's occur_date is prefilled with today's local date.
    QCOMPARE(field_text(dialog, "occur_date"), QString::fromStdString(orvel::today_local_text()));
    type_into(dialog, "title", "排水沟堵塞");
    QVERIFY(loads(disputes, [&] { click(dialog, "dispute_save"); }));
    long long id = 0;
    for (const auto& record : disputes->records()) {
      if (member_text(record, "title") == "排水沟堵塞") id = as_number(record["id"]);
    }
    QVERIFY(id > 0);
    // A status left untouched on creation is saved as "待处理".
    QCOMPARE(member_text(disputes->records()[static_cast<size_t>(row_of(disputes, id))], "status"),
             std::string("待处理"));
    select_rows(disputes, {row_of(disputes, id)});
    QVERIFY(click(disputes, "dispute_update"));
    QDialog* update = modal_named("dispute_update");
    QVERIFY(update);
    // Only the status is changed; the close date is left empty, so it must become today's date.
    type_into(update, "status", "已办结");
    QVERIFY(loads(disputes, [&] { click(update, "dispute_save"); }));
    const Json& saved = disputes->records()[static_cast<size_t>(row_of(disputes, id))];
    QCOMPARE(member_text(saved, "status"), std::string("已办结"));
    // Only the first ten characters are compared, since the stored close date may carry a time.
    QCOMPARE(member_text(saved, "close_date").substr(0, 10), orvel::today_local_text());
    save_screenshot(app.get(), "office_disputes");
  }

  void building_tree_marks_empty_rooms() {
    // The house in building 99 has no households, so its room node has nothing to list.
    local_insert("INSERT INTO houses (building, unit, room_no, address) VALUES ('99', '1', '101', "
                 "'空房')");
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    main->show_kind("buildings");
    auto* tree = find<QTreeWidget>(main, "building_tree");
    QVERIFY(tree);
    QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItemCount() > 0, 15000);
    auto found = tree->findItems("室 101", Qt::MatchRecursive | Qt::MatchExactly);
    QTreeWidgetItem* empty_room = nullptr;
    // Other buildings may also have a "室 101", so the match is kept only where the grandparent
    // (building above unit above room) is "99栋".
    for (auto* item : found) {
      if (item->parent() && item->parent()->parent() &&
          item->parent()->parent()->text(0) == "99栋") {
        empty_room = item;
      }
    }
    QVERIFY(empty_room);
    QCOMPARE(empty_room->text(1), QString("空置"));
    QCOMPARE(empty_room->childCount(), 0);
    save_screenshot(app.get(), "office_buildings");
  }

  void grids_for_clerks_and_administrators() {
    {
      auto app = login("clerk", kPassword);
      QVERIFY(app);
      MainPage* main = main_of(*app);
      main->show_kind("grids");
      auto* mine = find<QCheckBox>(main, "grids_mine");
      // A clerk's grid page starts limited to the clerk's own grids and has no add button.
      QVERIFY(mine && mine->isChecked());
      QVERIFY(!find<QPushButton>(main, "grid_add"));
    }
    auto app = login("boss", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    main->show_kind("grids");
    QVERIFY(!find<QCheckBox>(main, "grids_mine")->isChecked());
    // A building where households live.
    auto lived_in = open_local_db()->query_one(
        "SELECT hs.building FROM households h JOIN houses hs ON hs.id = h.house_id WHERE "
        "hs.building <> '' LIMIT 1");
    QVERIFY(lived_in);
    std::string building = lived_in->text("building");
    auto* table = find<QTableWidget>(main, "grid_table");
    QVERIFY(click(main, "grid_add"));
    QDialog* dialog = modal_named("grid_form");
    QVERIFY(dialog);
    type_into(dialog, "name", "测试网格");
    type_into(dialog, "buildings", QString::fromStdString(building));
    int before = table->rowCount();
    QVERIFY(click(dialog, "grid_save"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), before + 1, 15000);
    int row = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
      if (table->item(i, 0)->text() == "测试网格") row = i;
    }
    QVERIFY(row >= 0);
    ListPage* households = find_list_page(*main, "grid_households");
    QVERIFY(households);
    // Selecting the new row loads the grid_households list, which must send the grid's id and
    // return only households in that building.
    QVERIFY(loads(households, [&] { table->selectRow(row); }));
    QString grid = param(households->shown_params(), "grid_id");
    QVERIFY(grid != kAbsent);
    QVERIFY(!households->records().empty());
    for (const auto& record : households->records()) {
      QCOMPARE(member_text(record, "building"), building);
    }
    save_screenshot(app.get(), "office_grids");
  }

  void reports_are_saved_where_asked() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    main->show_kind("reports");
    auto* reports = find<QWidget>(main, "reports");
    QVERIFY(reports);
    save_screenshot(app.get(), "office_reports");
    QString path = folder.filePath("专项.xlsx"), proposed;
    ModalScript saved;
    // The script answers the save dialog with path and records the file name the page proposed,
    // then answers the closing box.
    saved.choose_file(path, &proposed);
    saved.answer_box();
    QVERIFY(click(reports, "special_all"));
    // The export gets 30 seconds, twice the other waits.
    QTRY_VERIFY_WITH_TIMEOUT(saved.finished(), 30000);
    QCOMPARE(proposed, QString("special_all.xlsx"));
    QCOMPARE(saved.seen(), QStringList({"完成|已导出\n" + path}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An xlsx file is a zip archive, so it must begin with the bytes "PK".
    QCOMPARE(file.read(2), QByteArray("PK"));

    // A year written in Chinese numerals is not a number, so the population report is refused
    // before any download.
    type_into(reports, "report_year", "二〇二六");
    ModalScript refused;
    refused.answer_box();
    QVERIFY(click(reports, "report_population"));
    QTRY_VERIFY_WITH_TIMEOUT(refused.finished(), 15000);
    QCOMPARE(refused.seen(), QStringList({"提示|年份无效"}));
  }

  void todos_sum_up_and_lead_to_the_household() {
    // A household with an empty head name and one living member should produce a need_head to-do.
    long long household =
        local_insert("INSERT INTO households (household_no, head_name) VALUES ('TD-1', '')");
    local_insert(
        "INSERT INTO residents (name, household_id, relation, life_status) VALUES ('无主户成员', "
        "%s, '子', '在世')",
        {int64_t{household}});
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* todos = open_list(main, "todos");
    QVERIFY(todos);
    QString summary = find<QLabel>(todos, "list_summary")->text();
    // The summary must start with the total and name the need_head type by its label.
    QVERIFY2(summary.startsWith("共 ") && summary.contains("待指定户主"), qPrintable(summary));
    int row = -1;
    for (size_t i = 0; i < todos->records().size(); ++i) {
      if (as_number(todos->records()[i]["ref_id"]) == household &&
          member_text(todos->records()[i], "type") == "need_head") {
        row = static_cast<int>(i);
      }
    }
    QVERIFY(row >= 0);
    QCOMPARE(todos->rows()[static_cast<size_t>(row)].cells[1], std::string("待指定户主"));
    save_screenshot(app.get(), "office_todos");
    // The click and double-click land in the centre of column 2 of the found row. The double-click
    // must switch to the households page and open a dossier window showing "TD-1".
    QPoint at = todos->table()->visualRect(todos->model()->index(row, 2)).center();
    QTest::mouseClick(todos->table()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(todos->table()->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(main->current_kind(), std::string("households"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->objectName() != "dossier_window") continue;
            for (auto* text : window->findChildren<QLabel*>()) {
              if (text->text().contains("TD-1")) return true;
            }
          }
          return false;
        }(),
        15000);
  }

  void visits_page_pictured() {
    auto app = login("clerk", kPassword);
    QVERIFY(app);
    ListPage* visits = open_list(main_of(*app), "visits");
    QVERIFY(visits);
    // The visits list asks for pages of 100 records.
    QCOMPARE(param(visits->shown_params(), "page_size"), QString("100"));
    QVERIFY(find<QPushButton>(visits, "visit_add"));
    save_screenshot(app.get(), "office_visits");
  }
};

ORVEL_QT_TEST(OfficePagesTest);
#include "office_pages_test.moc"
