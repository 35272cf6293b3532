// The register list pages against the real in-process server over a generated village, logged
// in through the login screen: loading and paging, what each filter sends and gets back, jumps
// with their hidden bounds, soft delete with its boxes, printing, failures, the buttons each
// role sees. Where a test must hold or choose the answers (group choices, a very long page, a
// load overtaken by a later one, deletes that take a while), a stub server stands in.

#include "client/gui/lists/list_page.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>

#include "base/paths.h"
#include "client/core/api.h"
#include "client/core/calls/residents.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/gui/lists/list_jump.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "db/sqlite_connection.h"
#include "support/gate.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"
#include "tools/gen/village_generator.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;
using orvel::testing::Gate;

namespace {

// Both users added in initTestCase share this password.
constexpr const char* kPassword = "List#Pass123";
// A marker that no real parameter value takes, so "sent as empty" and "not sent" can be told
// apart.
const QString kAbsent = "<absent>";

// The value of key among the parameters, or kAbsent.
QString param(const Params& params, const char* key) {
  // Returns the first match, so a repeated key reports only its first value.
  for (const auto& [name, value] : params) {
    if (name == key) return QString::fromStdString(value);
  }
  return kAbsent;
}

QString label_of(ListPage* page) {
  return find<QLabel>(page, "page_label")->text();
}

long long id_of(const Json& record) {
  // A record without an id hands JSON null to as_number.
  return as_number(record.value("id", Json()));
}

bool has_id(ListPage* page, long long id) {
  // Looks only at the records of the page now loaded, not at the whole list.
  for (const auto& record : page->records()) {
    if (id_of(record) == id) return true;
  }
  return false;
}

void select_rows(ListPage* page, int first, int last) {
  auto* model = page->model();
  // Replaces any earlier selection with whole rows from first to last. The range may cover
  // separator rows.
  page->table()->selectionModel()->select(
      QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void rename_resident(long long id, const std::string& name) {
  // Writes straight to the database file the server uses, bypassing the API, so the page only
  // shows the change after a reload.
  orvel::db::ConnectionScope conn(orvel::db::connect_sqlite(orvel::default_db_path().string()));
  conn->execute("UPDATE residents SET name=%s WHERE id=%s", {name, int64_t{id}});
}

// The visible push buttons of a page, by objectName, in layout order: the toolbar's, then the
// filter bar's.
QStringList buttons_of(ListPage* page) {
  QList<QPair<QPair<int, int>, QString>> found;
  for (auto* button : page->findChildren<QPushButton*>()) {
    if (button->isVisibleTo(page)) {
      // Buttons of one bar differ in height: the bar's place orders the rows.
      int bar = button->parentWidget()->mapTo(page, QPoint(0, 0)).y();
      found.append({{bar, button->mapTo(page, QPoint(0, 0)).x()}, button->objectName()});
    }
  }
  // The pairs sort by bar first, then x, then objectName when two positions coincide.
  std::sort(found.begin(), found.end());
  QStringList names;
  for (const auto& [at, name] : found) names << name;
  return names;
}

// Stands in for the server where a test must hold or choose the answers. GET /api/residents
// answers the residents set (four per household; 5,000 at first), and for the search "慢" one
// resident, held until the test lets it go; GET /api/households one household; GET
// /api/groups/options the groups set; DELETE /api/residents/{id} waits for the test to allow
// each delete. It counts what it is asked.
class StubServer {
 public:
  // The resident answer is built before the server starts listening, so the first request already
  // finds it.
  StubServer() {
    use_residents(5000);
    server_.Get("/api/residents", [this](const httplib::Request& req, httplib::Response& res) {
      ++list_requests_;
      // The "慢" search blocks its worker thread on the gate. httplib answers other requests on its
      // other worker threads meanwhile.
      if (req.get_param_value("q") == "慢") {
        slow_.wait();
        slow_answered_ = true;
        res.set_content(R"({"total": 1, "items": [{"id": 1, "name": "慢"}]})", "application/json");
        return;
      }
      // use_residents may rewrite the answer from the test thread while a request reads it.
      std::lock_guard lock(mutex_);
      res.set_content(residents_, "application/json");
    });
    server_.Get("/api/households", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"total": 1, "items": [{"id": 1, "household_no": "H1"}]})",
                      "application/json");
    });
    // The export answer waits on a gate that only the destructor opens, so every export stays
    // pending for as long as the stub lives.
    server_.Get("/api/export/households", [this](const httplib::Request&, httplib::Response& res) {
      ++export_requests_;
      slow_export_.wait();
      res.set_content("PK workbook", "application/octet-stream");
    });
    server_.Get("/api/groups/options", [this](const httplib::Request&, httplib::Response& res) {
      ++group_requests_;
      std::lock_guard lock(mutex_);
      res.set_content(Json{{"items", groups_}}.dump(), "application/json");
    });
    // Each delete takes one permit, granted by allow_deletes. If no permit arrives within 30
    // seconds the delete fails with 503 instead of hanging. The id is the digits captured by the
    // route.
    server_.Delete(R"(/api/residents/(\d+))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                     if (!deletes_.try_acquire_for(std::chrono::seconds(30))) {
                       res.status = 503;
                       return;
                     }
                     std::lock_guard lock(mutex_);
                     deleted_.push_back(std::stoll(req.matches[1]));
                     res.set_content("{}", "application/json");
                   });
    // Port 0 lets the system pick a free port, which url() then reports. Listening runs on its own
    // thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StubServer() {
    // Opening both gates and releasing many permits lets any handler still waiting return, so
    // stop() and join() can finish.
    slow_.open();
    slow_export_.open();
    deletes_.release(1000);
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The answer is one prebuilt JSON text, and its total equals count, so every list request gets
  // all records whatever page it asks for.
  void use_residents(int count) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
      // Residents are in groups of four per household (id/4 + 1). The first of each four is 户主,
      // genders alternate, and ages cycle from 20 to 79.
      items.push_back({{"id", i + 1},
                       {"name", "居民" + std::to_string(i + 1)},
                       {"age", 20 + i % 60},
                       {"household_id", i / 4 + 1},
                       {"household_no", "H" + std::to_string(i / 4 + 1)},
                       {"gender", i % 2 ? "女" : "男"},
                       {"relation", i % 4 ? "子" : "户主"},
                       {"life_status", "在世"},
                       {"house_address", "1栋1单元" + std::to_string(i / 4 + 1)}});
    }
    std::lock_guard lock(mutex_);
    residents_ = Json{{"total", count}, {"items", items}, {"online", true}}.dump();
  }
  void use_groups(Json items) {
    std::lock_guard lock(mutex_);
    groups_ = std::move(items);
  }
  void let_slow_answer_go() { slow_.open(); }
  bool slow_answered() const { return slow_answered_; }
  void allow_deletes(int count) { deletes_.release(count); }
  std::vector<long long> deleted() const {
    std::lock_guard lock(mutex_);
    return deleted_;
  }
  int list_requests() const { return list_requests_; }
  int export_requests() const { return export_requests_; }
  int group_requests() const { return group_requests_; }

 private:
  mutable std::mutex mutex_;
  std::string residents_;
  Json groups_ = Json::array();
  std::vector<long long> deleted_;
  Gate slow_;
  Gate slow_export_;
  // Set on a server thread and read on the test thread, hence atomic; the counters below are
  // atomic for the same reason.
  std::atomic<bool> slow_answered_ = false;
  // Starts with no permits, so no delete goes through until the test allows it.
  std::counting_semaphore<> deletes_{0};
  std::atomic<int> list_requests_ = 0;
  std::atomic<int> export_requests_ = 0;
  std::atomic<int> group_requests_ = 0;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Points the client at the stub for a scope, then back at the real server.
class UsingStub {
 public:
  // Saves the current base URL before pointing at the stub. The destructor puts it back on any
  // exit from the scope, including an early return from a failed QVERIFY.
  explicit UsingStub(const StubServer& stub) : base_(api().base()) { api().set_base(stub.url()); }
  ~UsingStub() { api().set_base(base_); }

 private:
  std::string base_;
};

QStringList items_of(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Sums the widths the view applied, to compare with the viewport's width.
int column_width_sum(ListPage* page) {
  int width = 0;
  for (int column = 0; column < page->model()->columnCount(); ++column) {
    width += page->table()->columnWidth(column);
  }
  return width;
}

}  // namespace

class ListPageTest : public QObject {
  Q_OBJECT

 public slots:
  // Stands in for the system's browser: records the printable pages handed to it.
  void open_url(const QUrl& url) { opened_ << url; }

 private slots:
  void initTestCase() {
    // The real server is started once for the whole class, and both roles log in against it.
    install_look(*qApp);
    start_test_server();
    add_local_user("lister", kPassword, "staff");
    add_local_user("looker", kPassword, "viewer");
    orvel::db::ConnectionScope conn(orvel::db::connect_sqlite(orvel::default_db_path().string()));
    orvel::gen::Options options;
    // 80 households give enough living residents for at least two pages of 200, which
    // residents_load_and_page checks.
    options.households = 80;
    // The seed is logged, so a village that makes a test fail can be generated again.
    qInfo("village seed %llu", static_cast<unsigned long long>(options.seed));
    orvel::gen::generate(*conn, options);
    conn.close();
    // Routes file URLs to open_url, so printing records the page instead of starting a browser.
    QDesktopServices::setUrlHandler("file", this, "open_url");
  }

  void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

  void residents_load_and_page() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "residents");
    QVERIFY(page);
    // A one-record request is enough to read the server's total for the default filters.
    long long total = as_number(api().get("/api/residents", {{"page_size", "1"}})["total"]);
    QVERIFY2(total > 200, "the village needs two pages of living residents");
    QCOMPARE(*page->total(), total);
    // Ceiling division: 350 records, for instance, give (350 + 199) / 200 = 2 pages.
    int pages = static_cast<int>((total + 199) / 200);
    QCOMPARE(label_of(page), QString("共 %1 条 · 第 1/%2 页").arg(total).arg(pages));
    QCOMPARE(page->records().size(), size_t{200});

    // One row per record, in order, with an empty row in the page colour between households.
    ListModel* model = page->model();
    int separators = 0;
    int next_record = 0;
    // Walks the rows with a separate record counter: separators advance the row but not the record
    // index.
    for (int row = 0; row < model->rowCount(); ++row) {
      const ModelRow& shown = model->row(row);
      if (shown.separator) {
        ++separators;
        // A separator is never first and never follows another separator.
        QVERIFY(row > 0 && !model->row(row - 1).separator);
        QCOMPARE(model->index(row, 1).data().toString(), QString());
        QCOMPARE(model->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(colors().bg));
        // A separator stands exactly where the household changes between two consecutive records.
        QVERIFY(page->records()[next_record]["household_id"] !=
                page->records()[next_record - 1]["household_id"]);
        continue;
      }
      QCOMPARE(shown.record, next_record);
      QCOMPARE(model->index(row, 0).data().toLongLong(), id_of(page->records()[next_record]));
      // Consecutive records with no separator between them must share a household.
      if (next_record > 0 && !model->row(row - 1).separator) {
        QVERIFY(page->records()[next_record]["household_id"] ==
                page->records()[next_record - 1]["household_id"]);
      }
      ++next_record;
    }
    QCOMPARE(next_record, 200);
    QVERIFY(separators > 20);
    // Every column is headed by its label, never by its key.
    const auto& columns = page->list_kind().columns;
    QCOMPARE(model->columnCount(), static_cast<int>(columns.size()));
    for (int column = 0; column < model->columnCount(); ++column) {
      QString header = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
      QCOMPARE(header, QString::fromStdString(columns[column].header));
      QVERIFY(header != QString::fromStdString(columns[column].key));
    }
    // 60 is the base width of the first column.
    QCOMPARE(page->table()->columnWidth(0), 60);
    QCOMPARE(page->table()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(find<QLabel>(page, "list_hint")->text().startsWith("提示：列表按户籍户分组"));
    save_screenshot(app.get(), "list_residents");

    // Forward to the last page and no further; back to the first and no further.
    long long first_id = id_of(page->records().front());
    QVERIFY(loads(page, [&] { click(page, "list_next"); }));
    QCOMPARE(page->page(), 2);
    QCOMPARE(param(page->shown_params(), "page"), QString("2"));
    QCOMPARE(label_of(page), QString("共 %1 条 · 第 2/%2 页").arg(total).arg(pages));
    QVERIFY(!has_id(page, first_id));
    // The loop clicks next once more than needed. Each click still counts as a load, but the page
    // stays at the last one.
    for (int i = 0; i < pages; ++i) QVERIFY(loads(page, [&] { click(page, "list_next"); }));
    QCOMPARE(page->page(), pages);
    QVERIFY(loads(page, [&] { click(page, "list_prev"); }));
    QCOMPARE(page->page(), pages - 1);
    for (int i = 0; i < pages; ++i) QVERIFY(loads(page, [&] { click(page, "list_prev"); }));
    QCOMPARE(page->page(), 1);
    QVERIFY(has_id(page, first_id));

    // "查询" searches from page 1.
    QVERIFY(loads(page, [&] { click(page, "list_next"); }));
    // A name taken from page 2, so the search result cannot be page 1's own first record by
    // chance.
    std::string name = page->records().front().value("name", "");
    find<QLineEdit>(page, "search")->setText(QString::fromStdString(name));
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(page->page(), 1);
    QCOMPARE(param(page->shown_params(), "q"), QString::fromStdString(name));
    QVERIFY(*page->total() >= 1 && *page->total() < total);
    QVERIFY(has_id(page, as_number(page->records().front()["id"])));
    // An empty search restores the full total.
    find<QLineEdit>(page, "search")->clear();
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(*page->total(), total);
  }

  // Each row: kind, filter widget, value chosen, parameter, value sent (kAbsent: not sent), and
  // a field every returned record must hold the needle in ("" needle: the field is empty; ""
  // field: no check of the records).
  void filters_change_the_request_data() {
    // Each row is one list of seven texts, in the order given in the comment above.
    QTest::addColumn<QStringList>("row");
    auto add = [](const char* name, QStringList row) { QTest::newRow(name) << row; };
    add("gender", {"residents", "filter_gender", "女", "gender", "女", "gender", "女"});
    add("all genders", {"residents", "filter_gender", "全部性别", "gender", kAbsent, "", ""});
    add("party",
        {"residents", "filter_special", "党建", "special", "party", "special_tags", "党员"});
    add("disabled",
        {"residents", "filter_special", "残疾人", "special", "disabled", "special_tags", "残疾人"});
    add("soldiers",
        {"residents", "filter_special", "军人", "special", "veteran", "special_tags", "军人"});
    add("relation",
        {"residents", "filter_relation", "配偶", "relation", "配偶", "relation", "配偶"});
    add("every relation",
        {"residents", "filter_relation", "全部关系", "relation", kAbsent, "", ""});
    add("deceased",
        {"residents", "filter_life_status", "去世", "life_status", "去世", "life_status", "去世"});
    // Unlike the other "全部…" choices, 全部 for life status is sent literally, because life_status
    // defaults to 在世.
    add("alive and dead",
        {"residents", "filter_life_status", "全部", "life_status", "全部", "", ""});
    // Sent as none, with no record check.
    add("ungrouped", {"residents", "filter_group", "未分组", "group_id", "none", "", ""});
    // The typed building " 3栋 " is trimmed before it is sent.
    add("building",
        {"residents", "filter_building", " 3栋 ", "building", "3栋", "building", "3栋"});
    add("dibao",
        {"households", "filter_special", "低保户", "special", "dibao", "special_tags", "低保户"});
    add("tekun",
        {"households", "filter_special", "特困户", "special", "tekun", "special_tags", "特困户"});
    add("vacant", {"households", "filter_flag", "空挂户", "flag", "vacant", "flag_tags", "空挂"});
    add("separated",
        {"households", "filter_flag", "人户分离", "flag", "separated", "flag_tags", "人户分离"});
    // An empty needle means flag_tags must be empty for every normal household.
    add("normal", {"households", "filter_flag", "正常户", "flag", "normal", "flag_tags", ""});
    add("household building",
        {"households", "filter_building", "2栋", "building", "2栋", "building", "2栋"});
    add("house building",
        {"houses", "filter_building", "5栋", "building", "5栋", "building", "5栋"});
    add("retired soldiers",
        {"veterans", "filter_service_status", "退役军人", "service_status", "退役军人", "", ""});
    add("serving soldiers",
        {"veterans", "filter_service_status", "现役军人", "service_status", "现役军人", "", ""});
  }
  void filters_change_the_request() {
    QFETCH(QStringList, row);
    const QString& kind = row[0];
    QByteArray widget = row[1].toLatin1();
    const QString& value = row[2];
    QByteArray key = row[3].toLatin1();
    const QString& sent = row[4];
    const QString& field = row[5];
    const QString& needle = row[6];
    // One login is shared by all rows. Each row sets its widget back to the default at the end, so
    // the next row starts from defaults.
    if (!filter_app_) filter_app_ = login("lister", kPassword);
    QVERIFY(filter_app_);
    ListPage* page = open_list(main_of(*filter_app_), kind.toStdString());
    QVERIFY(page);

    // A filter is either a combo box or an entry, and the widget name decides which.
    auto* box = find<QComboBox>(page, widget.constData());
    auto* entry = find<QLineEdit>(page, widget.constData());
    QVERIFY(box || entry);
    if (box) {
      box->setCurrentText(value);
      QCOMPARE(box->currentText(), value);
    } else {
      entry->setText(value);
    }
    // First checks what the page would send, then below what it actually sent with the query.
    QCOMPARE(param(page->_filter_params(), key.constData()), sent);

    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(param(page->shown_params(), key.constData()), sent);
    // An empty field means this row checks only the parameter.
    if (!field.isEmpty()) {
      QVERIFY2(!page->records().empty(), "the village should have such records");
      for (const auto& record : page->records()) {
        QString text = QString::fromStdString(cell_text(field.toStdString(), record));
        // With an empty needle the cell must be empty; otherwise it must contain the needle.
        QVERIFY2(needle.isEmpty() ? text.isEmpty() : text.contains(needle), qPrintable(text));
      }
    }
    if (box) {
      box->setCurrentIndex(0);
    } else {
      entry->clear();
    }
  }

  // An export given up while the server is still working on it ends at once: the request is
  // dropped, nothing is written and no box follows.
  void an_export_can_be_cancelled() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto app = login("lister", kPassword);
    QVERIFY(app);
    StubServer stub;
    UsingStub using_stub(stub);
    ListPage* page = open_list(main_of(*app), "households");
    QVERIFY(page);
    QString path = folder.filePath("户.xlsx");
    ModalScript script;
    // Answers the save dialog with a path inside the temporary folder.
    script.choose_file(path);
    QVERIFY(click(page, "list_export"));
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    QPointer<QProgressDialog> progress;
    // Waits both for the progress dialog and for the stub to see the request, so the cancel comes
    // while the server is still holding the export.
    QTRY_VERIFY_WITH_TIMEOUT(
        (progress = page->findChild<QProgressDialog*>("export_progress")) && stub.export_requests(),
        15000);
    // Clicks the dialog's push button. The QPointer turns null once the dialog is destroyed.
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(progress.isNull(), 15000);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QApplication::activeModalWidget());
  }

  // A filter takes effect with the next "查询", not by itself: the server hears of the new
  // choices once, from the query.
  void filters_wait_for_the_query() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    StubServer stub;
    stub.use_residents(8);
    UsingStub using_stub(stub);
    ListPage* page = open_list(main_of(*app), "residents");
    QVERIFY(page);
    // Counts the requests made so far, so any load while the page was built is not counted.
    int asked = stub.list_requests();
    find<QComboBox>(page, "filter_gender")->setCurrentText("女");
    find<QComboBox>(page, "filter_life_status")->setCurrentText("全部");
    type_into(page, "filter_building", "3栋");
    // Delivers pending events, so a filter change that triggered a load of its own would be
    // counted before the query.
    QCoreApplication::processEvents();
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(stub.list_requests(), asked + 1);
    QCOMPARE(param(page->shown_params(), "gender"), QString("女"));
    QCOMPARE(param(page->shown_params(), "life_status"), QString("全部"));
    QCOMPARE(param(page->shown_params(), "building"), QString("3栋"));
  }

  // Both group filters follow the groups the server offers; a choice still offered stays, one
  // whose group was deleted returns to "全部小组".
  void group_choices_keep_or_reset() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    StubServer stub;
    stub.use_residents(8);
    stub.use_groups(
        Json::array({Json{{"id", 3}, {"name", "一组"}}, Json{{"id", 5}, {"name", "五组"}}}));
    UsingStub using_stub(stub);
    ListPage* households = open_list(main, "households");
    ListPage* residents = open_list(main, "residents");
    QVERIFY(households && residents);
    auto* household_box = find<QComboBox>(households, "filter_group");
    auto* resident_box = find<QComboBox>(residents, "filter_group");
    // Each page asks once, shortly after it is built.
    QTRY_COMPARE_WITH_TIMEOUT(stub.group_requests(), 2, 15000);
    const QStringList both = {"全部小组", "未分组", "3 · 一组", "5 · 五组"};
    QTRY_COMPARE(items_of(resident_box), both);
    QTRY_COMPARE(items_of(household_box), both);
    // Picks a different group on each page, so a kept choice and a reset choice can be told apart
    // after the reload.
    resident_box->setCurrentText("3 · 一组");
    household_box->setCurrentText("5 · 五组");
    QCOMPARE(param(residents->_filter_params(), "group_id"), QString("3"));

    // The fifth group was deleted.
    stub.use_groups(Json::array({Json{{"id", 3}, {"name", "一组"}}}));
    // Asks both pages to fetch the groups again. The resident page keeps group 3, and the
    // household page falls back to the default because group 5 is gone.
    reload_group_choices(*main);
    QTRY_COMPARE(items_of(household_box), QStringList({"全部小组", "未分组", "3 · 一组"}));
    QTRY_COMPARE(items_of(resident_box), QStringList({"全部小组", "未分组", "3 · 一组"}));
    QCOMPARE(resident_box->currentText(), QString("3 · 一组"));
    QCOMPARE(household_box->currentText(), QString("全部小组"));
    // The reset choice sends no group_id.
    QCOMPARE(param(households->_filter_params(), "group_id"), kAbsent);
  }

  void jumps_set_filters_and_hidden_bounds() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* page = open_list(main, "residents");
    QVERIFY(page);
    // Starting on page 2 and showing another kind checks that a jump switches back to residents
    // and restarts at page 1.
    QVERIFY(loads(page, [&] { click(page, "list_next"); }));
    main->show_kind("houses");

    _stat_goto(*main, "residents", Json{{"life_status", "在世"}, {"age_min", 80}});
    QCOMPARE(main->current_kind(), std::string("residents"));
    // The jump's load is asynchronous, so the test waits for the bound to appear in the parameters
    // actually sent.
    QTRY_COMPARE_WITH_TIMEOUT(param(page->shown_params(), "age_min"), QString("80"), 15000);
    QCOMPARE(page->page(), 1);
    QVERIFY(!page->records().empty());
    for (const auto& record : page->records()) QVERIFY(as_number(record["age"]) >= 80);
    // With the default living filter, everyone aged 80 or over fits on one page here.
    QVERIFY(label_of(page).endsWith("第 1/1 页"));
    // The bound is nowhere on the page, yet stays for later loads.
    for (auto* entry : page->findChildren<QLineEdit*>()) QVERIFY(!entry->text().contains("80"));
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    QCOMPARE(param(page->shown_params(), "age_min"), QString("80"));
    save_screenshot(app.get(), "list_residents_80_plus");

    // The next jump without an age clears it; filters it does not name stay.
    find<QComboBox>(page, "filter_gender")->setCurrentText("女");
    _stat_goto(*main, "residents", Json{{"life_status", "去世"}});
    QTRY_VERIFY_WITH_TIMEOUT(param(page->shown_params(), "life_status") == "去世" &&
                                 param(page->shown_params(), "age_min") == kAbsent,
                             15000);
    QCOMPARE(param(page->shown_params(), "gender"), QString("女"));
    QCOMPARE(find<QComboBox>(page, "filter_life_status")->currentText(), QString("去世"));

    // 不详 is not a gender choice, so gender returns to 全部性别 and is not sent, while age_min 0 is.
    _stat_goto(*main, "residents",
               Json{{"life_status", "在世"}, {"gender", "不详"}, {"age_min", 0}, {"age_max", 17}});
    QTRY_COMPARE_WITH_TIMEOUT(param(page->shown_params(), "age_max"), QString("17"), 15000);
    QCOMPARE(param(page->shown_params(), "age_min"), QString("0"));
    QCOMPARE(param(page->shown_params(), "gender"), kAbsent);
    QCOMPARE(find<QComboBox>(page, "filter_gender")->currentText(), QString("全部性别"));
    for (const auto& record : page->records()) QVERIFY(as_number(record["age"]) <= 17);

    _stat_goto(*main, "households", Json{{"flag", "空挂户"}});
    // The households page was not opened in this test, so it is looked up after the jump.
    ListPage* households = find_list_page(*main, "households");
    QVERIFY(households);
    QTRY_COMPARE_WITH_TIMEOUT(param(households->shown_params(), "flag"), QString("vacant"), 15000);
    QCOMPARE(find<QComboBox>(households, "filter_flag")->currentText(), QString("空挂户"));
    QVERIFY(!households->records().empty());

    _stat_goto(*main, "veterans", Json{{"service_status", "现役军人"}});
    ListPage* veterans = find_list_page(*main, "veterans");
    QVERIFY(veterans);
    QTRY_COMPARE_WITH_TIMEOUT(param(veterans->shown_params(), "service_status"),
                              QString("现役军人"), 15000);
  }

  void soft_delete_after_confirmation() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* page = open_list(main, "residents");
    QVERIFY(page);
    long long total = *page->total();
    {
      ModalScript script;
      script.answer_box();
      QVERIFY(click(page, "list_delete"));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(), QStringList({"提示|请先选中要删除的记录"}));
    }
    long long first = id_of(page->records().front());
    select_rows(page, 0, 0);
    {
      ModalScript script;
      // Answering no leaves the record in place.
      script.answer_box("button_no");
      QVERIFY(click(page, "list_delete"));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(),
               QStringList({"确认软删除|将 1 条居民移入回收站？\n可在「回收站」恢复。"}));
      QVERIFY(has_id(page, first));
    }
    {
      ModalScript script;
      script.answer_box("button_yes");
      script.answer_box();
      // Yes, then a box telling of success, and a reload in which the record is gone and the total
      // is down by 1.
      QVERIFY(loads(page, [&] { click(page, "list_delete"); }));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen().last(), QString("完成|已移入回收站"));
      QVERIFY(!has_id(page, first));
      QCOMPARE(*page->total(), total - 1);
    }

    // Several rows across a separator: the separator is not a record.
    int separator = 0;
    while (!page->model()->row(separator).separator) ++separator;
    long long before_gap = page->model()->index(separator - 1, 0).data().toLongLong();
    long long after_gap = page->model()->index(separator + 1, 0).data().toLongLong();
    // Three rows are selected but only two are records. The total is then down by 3 in all: 1
    // earlier and 2 now.
    select_rows(page, separator - 1, separator + 1);
    {
      ModalScript script;
      script.answer_box("button_yes");
      script.answer_box();
      QVERIFY(loads(page, [&] { click(page, "list_delete"); }));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(),
               QStringList({"确认软删除|将 2 条居民移入回收站？\n可在「回收站」恢复。",
                            "完成|已移入回收站"}));
      QVERIFY(!has_id(page, before_gap) && !has_id(page, after_gap));
      QCOMPARE(*page->total(), total - 3);
    }

    // A record someone else has already moved: its failure is listed and the list reloads.
    long long gone = id_of(page->records().front());
    select_rows(page, 0, 0);
    // Removed through the API beforehand, so the page's delete of the same id fails.
    delete_resident(gone);
    {
      ModalScript script;
      script.answer_box("button_yes");
      script.answer_box();
      QVERIFY(loads(page, [&] { click(page, "list_delete"); }));
      QTRY_VERIFY(script.finished());
      // The failure names the id, and the page reloads without it.
      QCOMPARE(script.seen().last(), QString("部分失败|#%1 居民不存在或已在回收站").arg(gone));
      QVERIFY(!has_id(page, gone));
    }

    ListPage* households = open_list(main, "households");
    QVERIFY(households);
    // The same flow on households uses the households wording in its boxes.
    long long household = id_of(households->records().front());
    select_rows(households, 0, 0);
    {
      ModalScript script;
      script.answer_box("button_yes");
      script.answer_box();
      QVERIFY(loads(households, [&] { click(households, "list_delete"); }));
      QTRY_VERIFY(script.finished());
      QCOMPARE(script.seen(),
               QStringList({"确认软删除|将 1 条户籍户移入回收站？\n可在「回收站」恢复。",
                            "完成|已移入回收站"}));
      QVERIFY(!has_id(households, household));
    }
  }

  void buttons_follow_the_role_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("buttons");
    // Lists that page have prev and next; the allowance registers and veterans show only query,
    // export and print.
    const QStringList paged = {"list_query", "list_prev", "list_next", "list_export",
                               "list_print"};
    const QStringList plain = {"list_query", "list_export", "list_print"};
    for (const char* user : {"lister", "looker"}) {
      bool writer = QString(user) == "lister";
      const QStringList resident_writes = {"list_add",   "list_delete",   "person_card",
                                           "batch_move", "batch_decease", "decease"};
      const QStringList household_writes = {"list_add",        "list_delete",      "household_land",
                                            "household_flags", "household_split",  "household_head",
                                            "household_group", "household_dossier"};
      // Lists with a filter bar end it with "重置".
      const QStringList reset = {"filter_reset"};
      QTest::addRow("%s residents", user)
          << user << "residents"
          << (writer ? paged + resident_writes.mid(0, 5) + reset + QStringList{"decease"}
                     : paged + QStringList{"person_card"} + reset);
      QTest::addRow("%s households", user)
          << user << "households"
          << (writer ? paged + household_writes : paged + QStringList{"household_dossier"}) +
                 reset;
      QTest::addRow("%s houses", user)
          << user << "houses" << (writer ? paged + QStringList{"list_add"} : paged) + reset;
      QTest::addRow("%s veterans", user)
          << user << "veterans" << (writer ? plain + QStringList{"list_add"} : plain) + reset;
      // These registers have no filter bar and so no reset button.
      for (const char* kind : {"dibao_households", "tekun_households", "disabled_persons"}) {
        QTest::addRow("%s %s", user, kind)
            << user << kind << (writer ? plain + QStringList{"list_add"} : plain);
      }
    }
  }
  void buttons_follow_the_role() {
    QFETCH(QString, user);
    QFETCH(QString, kind);
    QFETCH(QStringList, buttons);
    // Rows come grouped by user, so each role logs in once and its window is reused for that
    // user's kinds.
    if (!role_app_ || role_user_ != user) {
      role_app_ = login(user, kPassword);
      role_user_ = user;
    }
    QVERIFY(role_app_);
    ListPage* page = open_list(main_of(*role_app_), kind.toStdString());
    QVERIFY(page);
    QCOMPARE(buttons_of(page), buttons);
    QVERIFY(!page->records().empty());
    // The columns fill the width of the table on an office screen, once the view has laid out
    // the new rows.
    QTRY_COMPARE(column_width_sum(page), page->table()->viewport()->width());
    if (user == "looker" && kind == "residents") {
      // A viewer sees masked numbers however the page asks.
      QCOMPARE(param(page->shown_params(), "online"), QString("true"));
      QVERIFY(QString::fromStdString(page->records().front().value("id_card", "")).contains("*"));
      save_screenshot(role_app_.get(), "list_residents_viewer");
    }
    if (user == "lister") save_screenshot(role_app_.get(), "list_" + kind);
  }

  void load_failure_empties_the_list_data() {
    QTest::addColumn<QString>("kind");
    // True points the client at a free port where nothing listens. False keeps the server but
    // swaps in a token it rejects.
    QTest::addColumn<bool>("unreachable");  // else a login the server no longer accepts
    QTest::addColumn<QString>("seen");
    QTest::newRow("residents, server gone")
        << "residents" << true << "错误|无法连接服务器，请检查网络与服务地址";
    QTest::newRow("houses, stale login") << "houses" << false << "错误|登录已失效";
    // The allowance and disabled registers show a titled box that names the list and adds a hint.
    // The register lists show only the error.
    QTest::newRow("dibao, stale login") << "dibao_households" << false
                                        << "低保户|"
                                           "「低保户」暂时无法加载。\n登录已失效\n\n若列表本应为空"
                                           "，可忽略；若持续失败请更新服务器端。";
    QTest::newRow("disabled, server gone")
        << "disabled_persons" << true
        << "残疾人信息|「残疾人信息」暂时无法加载。\n无法连接服务器，请检查网络与服务地址\n\n"
           "若列表本应为空，可忽略；若持续失败请更新服务器端。";
  }
  void load_failure_empties_the_list() {
    QFETCH(QString, kind);
    QFETCH(bool, unreachable);
    QFETCH(QString, seen);
    auto app = login("lister", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), kind.toStdString());
    QVERIFY(page);
    QVERIFY(page->model()->rowCount() > 0);
    std::string base = api().base();
    std::string token = api().token();
    if (unreachable) {
      api().set_base("http://127.0.0.1:" + std::to_string(free_port()));
    } else {
      api().set_token("not-a-login");
    }
    ModalScript script;
    script.answer_box();
    // Connected before the click, so the single load_finished of this query is caught.
    QSignalSpy spy(page, &ListPage::load_finished);
    QVERIFY(click(page, "list_query"));
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    QTRY_COMPARE(spy.count(), 1);
    // Base and token are restored before the comparisons, so a failing comparison does not leave
    // the client pointed at nothing.
    api().set_base(base);
    api().set_token(token);
    // load_finished carries false for a failed load.
    QCOMPARE(spy.first().first().toBool(), false);
    QCOMPARE(script.seen(), QStringList({seen}));
    QCOMPARE(page->model()->rowCount(), 0);
    QVERIFY(page->records().empty());
    QCOMPARE(*page->total(), 0LL);
    // Not every list has a page label, so the label is checked only where there is one.
    if (auto* label = find<QLabel>(page, "page_label")) QCOMPARE(label->text(), QString("共 0 条"));
  }

  void print_hands_an_escaped_page_to_the_browser() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    ListPage* page = open_list(main, "residents");
    QVERIFY(page);
    long long id = id_of(page->records().front());
    std::string name = page->records().front().value("name", "");
    // Markup in a name must reach the printed file escaped. The reload picks up the direct
    // database change.
    rename_resident(id, "<b>李</b>&");
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    opened_.clear();
    QVERIFY(click(page, "list_print"));
    QCOMPARE(opened_.size(), 1);
    QString path = opened_.first().toLocalFile();
    // The file goes to the system temporary folder, under the name print_file_name gives for the
    // kind.
    QCOMPARE(path, QDir(QDir::tempPath()).filePath("orvel_print_residents.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains("<title>居民</title>"));
    QVERIFY(html.contains("乡簿系统 · 居民名单"));
    QVERIFY(html.contains(QString("共 %1 条").arg(page->records().size())));
    QVERIFY(html.contains("<th>编号</th><th>姓名</th><th>年龄</th>"));
    QVERIFY(html.contains("<td>&lt;b&gt;李&lt;/b&gt;&amp;</td>"));
    QVERIFY(!html.contains("<b>李"));
    int separators = 0;
    for (int row = 0; row < page->model()->rowCount(); ++row) {
      separators += page->model()->row(row).separator ? 1 : 0;
    }
    // The printed page has exactly as many separators as the model.
    QCOMPARE(html.count("class=\"sep\""), separators);
    // Restores the name for the tests that follow.
    rename_resident(id, name);

    // Printed headers are the common column names, not the register's own field labels.
    ListPage* dibao = open_list(main, "dibao_households");
    QVERIFY(dibao);
    // The screen shows the register's own label, 身份证, while the printout uses the common 身份证号.
    QCOMPARE(dibao->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("身份证"));
    QVERIFY(click(dibao, "list_print"));
    QCOMPARE(opened_.size(), 2);
    QFile dibao_file(opened_.last().toLocalFile());
    QVERIFY(dibao_file.open(QIODevice::ReadOnly));
    QString dibao_html = QString::fromUtf8(dibao_file.readAll());
    QVERIFY(dibao_html.contains("<th>身份证号</th>"));
    QVERIFY(dibao_html.contains("乡簿系统 · 低保户名单"));
  }

  void long_page_fills_while_the_window_answers() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    ListPage* page = open_list(main_of(*app), "residents");
    QVERIFY(page);
    // The page first loaded from the real server. Only the query below goes to the stub, which
    // returns all 5,000 residents in one answer.
    StubServer stub;
    UsingStub using_stub(stub);

    ListModel* model = page->model();
    int batches = 0;
    int rows_when_the_loop_turned = -1;
    // On the first batch of inserted rows, a zero-time timer is queued. It fires only when the
    // event loop turns, and records how many rows were in by then.
    auto connection = connect(model, &QAbstractItemModel::rowsInserted, this, [&] {
      if (++batches == 1) {
        QTimer::singleShot(0, this, [&] { rows_when_the_loop_turned = model->rowCount(); });
      }
    });
    QVERIFY(loads(page, [&] { click(page, "list_query"); }));
    disconnect(connection);

    // 5,000 residents in 1,250 households leave 1,249 gaps between households.
    int rows = 5000 + 1249;  // four residents per household, a separator between households
    QCOMPARE(model->rowCount(), rows);
    // Rows go in 60 at a time: (6249 + 59) / 60 = 105 batches.
    QCOMPARE(batches, (rows + 59) / 60);
    QVERIFY2(rows_when_the_loop_turned >= 0 && rows_when_the_loop_turned < rows,
             "the window must handle events while the rows go in");
    // The stub reports a total of 5,000, which is 25 pages of 200.
    QCOMPARE(label_of(page), QString("共 5000 条 · 第 1/25 页"));

    QTableView* table = page->table();
    table->scrollToBottom();
    QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
    // The last row is the last resident's, with its name in column 1.
    QModelIndex last = model->index(rows - 1, 1);
    QVERIFY(table->viewport()->rect().intersects(table->visualRect(last)));
    QCOMPARE(last.data().toString(), QString("居民5000"));
    save_screenshot(app.get(), "list_residents_5000_bottom");
  }

  // A load overtaken by a later one is never shown, even when its answer comes last.
  void overtaken_load_is_dropped() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    StubServer stub;
    stub.use_residents(8);
    UsingStub using_stub(stub);
    ListPage* page = open_list(main_of(*app), "residents");
    QVERIFY(page);
    // The held "慢" load is overtaken at once by the plain one, and loads returns once that plain
    // load has been shown.
    QVERIFY(loads(page, [&] {
      page->load(1, "慢");  // held by the stub
      page->load(1, "");
    }));
    QCOMPARE(param(page->shown_params(), "q"), QString(""));

    QSignalSpy spy(page, &ListPage::load_finished);
    stub.let_slow_answer_go();
    // Waits until the stub has sent the late answer, so it has had its chance to arrive.
    QTRY_VERIFY(stub.slow_answered());
    // Had the late answer been taken, it would be shown before this load's.
    page->load(1, "");
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 15000);
    QCOMPARE(param(page->shown_params(), "q"), QString(""));
    // All 8 stub residents are shown, not the single resident of the late answer.
    QCOMPARE(page->records().size(), size_t{8});
  }

  // Many records take a while: the calls run off the UI thread, one at a time and in selection
  // order, with a progress window, while the button waits.
  void soft_delete_shows_progress_while_the_window_answers() {
    auto app = login("lister", kPassword);
    QVERIFY(app);
    StubServer stub;
    stub.use_residents(8);
    UsingStub using_stub(stub);
    ListPage* page = open_list(main_of(*app), "residents");
    QVERIFY(page);
    // With four residents per household, rows 0 to 2 are records with ids 1, 2 and 3, and there is
    // no separator among them.
    select_rows(page, 0, 2);
    auto* button = find<QPushButton>(page, "list_delete");
    ModalScript script;
    script.answer_box("button_yes");
    script.answer_box();
    QVERIFY(click(page, "list_delete"));
    // The confirmation is answered by the script, and the button is already disabled before any
    // delete is allowed.
    QVERIFY(!button->isEnabled());
    QPointer<QProgressDialog> progress = page->findChild<QProgressDialog*>("delete_progress");
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible());
    // Each permit lets one delete through. The dialog may already be gone after the last one,
    // hence the null check.
    for (int done = 1; done <= 3; ++done) {
      QVERIFY(!button->isEnabled());
      stub.allow_deletes(1);
      QTRY_VERIFY(!progress || progress->value() == done);
    }
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 15000);
    QCOMPARE(script.seen(), QStringList({"确认软删除|将 3 条居民移入回收站？\n可在「回收站」恢复。",
                                         "完成|已移入回收站"}));
    // The ids arrive in selection order, one call at a time.
    QCOMPARE(stub.deleted(), (std::vector<long long>{1, 2, 3}));
    QVERIFY(button->isEnabled());
    QTRY_VERIFY(!progress);
  }

 private:
  // File URLs handed over by printing, in order.
  QList<QUrl> opened_;
  // One login kept for all rows of the filter test.
  std::unique_ptr<App> filter_app_;
  // Kept across rows of the role test, together with the user it was logged in as.
  std::unique_ptr<App> role_app_;
  QString role_user_;
};

ORVEL_QT_TEST(ListPageTest);
#include "list_page_test.moc"
