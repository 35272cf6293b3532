// The household dossier and the person card against the real in-process server, logged in
// through the login screen: the dossier opens from the list with the light record before the
// history; a field copies with one click; an uploaded image previews inside the program while a
// script is only offered for saving; the person card shows the household and family, and when
// the server is gone it says so with a way to try again.

#include "client/gui/dossier/dossier_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "base/paths.h"
#include "client/core/api.h"
#include "client/core/calls/dossier.h"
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

// Drives the dossier and person-card windows through a logged-in app against the in-process test
// server. initTestCase seeds one household with three living members, a deceased father and one
// visit. The tests open windows from list rows or main-page calls and wait with timeouts, because
// every load is asynchronous. Saving, uploading, linking or unlinking makes the window open itself
// again, so tests look the window up by object name each time instead of keeping the old pointer.
// This object also takes over file: URLs, so a test can check that nothing was handed to the
// desktop.
constexpr const char* kPassword = "Dossier#Pass123";

// The shown top-level window named name once it is there, or nullptr.
QWidget* window_named(const char* name) {
  QWidget* found = nullptr;
  // Polls for up to 15 seconds. When several visible top-level windows share the name, the last
  // one in topLevelWidgets order is returned.
  bool shown = QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->objectName() == name && w->isVisible()) found = w;
        }
        return found != nullptr;
      },
      15000);
  return shown ? found : nullptr;
}

// Keeps findChildren order, because tests compare the whole list against a fixed sequence of
// sections or take the first title, which is the visit-record section.
QStringList history_titles(QWidget* window) {
  QStringList titles;
  for (auto* label : window->findChildren<QLabel*>("history_title")) titles << label->text();
  return titles;
}

// The chip showing value, or nullptr.
QWidget* chip_showing(QWidget* window, const QString& value) {
  // Returns the label's parent, which is the chip that takes the click. When two chips show the
  // same value, the first one found wins.
  for (auto* label : window->findChildren<QLabel*>("chip_value")) {
    if (label->text() == value) return label->parentWidget();
  }
  return nullptr;
}

// The attachment row whose line contains text, or nullptr.
QWidget* attachment_row(QWidget* window, const QString& text) {
  // Any label in the row may match, so a file name alone is enough to pick its row. The first
  // matching row is returned.
  for (auto* row : window->findChildren<QWidget*>("attachment_row")) {
    for (auto* label : row->findChildren<QLabel*>()) {
      if (label->text().contains(text)) return row;
    }
  }
  return nullptr;
}

// Aims at column 1 of the row. The single click selects the row first, then the double click opens
// the record behind it.
void double_click_row(ListPage* page, int row) {
  QTableView* table = page->table();
  QPoint at = table->visualRect(page->model()->index(row, 1)).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

// Model rows need not follow record order, and a row may carry record -1. Each row is therefore
// mapped to its record before the id is compared. A record without an id gives Json() and never
// matches. Returns -1 when no row shows the id.
int row_of_id(ListPage* page, long long id) {
  for (int row = 0; row < page->model()->rowCount(); ++row) {
    int record = page->model()->row(row).record;
    if (record >= 0 && page->records()[record].value("id", Json()) == Json(id)) return row;
  }
  return -1;
}

}  // namespace

// The ids in hid_ and head_ are seeded once in initTestCase and shared by every test. Each test
// logs in afresh through the login screen.
class DossierWindowTest : public QObject {
  Q_OBJECT

 public slots:
  // Stands in for the desktop's default programs: records what would have been opened.
  void open_url(const QUrl& url) { opened_ << url; }

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("keeper", kPassword, "staff");
    // Every file: URL that QDesktopServices would open goes to the public slot open_url, found by
    // the name passed here. It is recorded in opened_ instead of launching a program, and
    // cleanupTestCase removes the handler again.
    QDesktopServices::setUrlHandler("file", this, "open_url");
    // files_ holds the image and script made for upload, so its directory must exist before any
    // file path is taken from it.
    QVERIFY(files_.isValid());
    // The household and its head are inserted straight into the local database. Their ids are kept
    // so tests can open the dossier and the card.
    hid_ = local_insert(
        "INSERT INTO households (household_no, head_name, land_area) "
        "VALUES ('D-100', '孙大', 2.5)");
    head_ = local_insert(
        "INSERT INTO residents (household_id, name, relation, gender, id_card) "
        "VALUES (%s, '孙大', '户主', '男', '110101196003070013')",
        {int64_t{hid_}});
    local_insert(
        "INSERT INTO residents (household_id, name, relation, gender) VALUES (%s, '孙妻', '妻', "
        "'女')",
        {int64_t{hid_}});
    local_insert(
        "INSERT INTO residents (household_id, name, relation, gender) VALUES (%s, '孙子', '子', "
        "'男')",
        {int64_t{hid_}});
    // The father has only a last_household_id and a death date. He is counted among the deceased,
    // not in the living head count of 3 asserted later.
    local_insert(
        "INSERT INTO residents (last_household_id, name, relation, life_status, death_date) "
        "VALUES (%s, '孙老', '父亲', '去世', '2020-01-01')",
        {int64_t{hid_}});
    // This one visit makes the loaded history title show a count of 1.
    local_insert(
        "INSERT INTO visit_records (household_id, visit_date, visit_type, reason, result) "
        "VALUES (%s, '2024-05-01', '巡查', '走访', '正常')",
        {int64_t{hid_}});
  }

  void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

  void the_dossier_shows_the_record_before_the_history() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    ListPage* households = open_list(main_of(*app), "households");
    QVERIFY(households);
    find<QLineEdit>(households, "search")->setText("D-100");
    // loads waits for the reload that the query click starts, so the row lookup below sees the
    // filtered rows.
    QVERIFY(loads(households, [&] { click(households, "list_query"); }));

    // What the history area says at the first turn of the event loop that shows the record.
    QStringList first_seen;
    // A zero-interval timer fires on each pass of the event loop. The first pass where the dossier
    // has its content widget captures the history titles, which proves the record is drawn while
    // the history is still pending. It starts before the double click so no pass is missed.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "dossier_window" && w->findChild<QWidget*>("dossier_content")) {
          first_seen = history_titles(w);
          watch.stop();
        }
      }
    });
    watch.start();
    double_click_row(households, row_of_id(households, hid_));
    QWidget* dossier = window_named("dossier_window");
    QVERIFY(dossier);
    QTRY_VERIFY_WITH_TIMEOUT(!first_seen.isEmpty(), 15000);
    // Pending sections show an ellipsis where their count goes. The next check waits until the
    // loaded count of 1 replaces it.
    QCOMPARE(first_seen, QStringList({"巡查记录（…）", "附件（…）", "变更历史（…）"}));
    QTRY_COMPARE_WITH_TIMEOUT(history_titles(dossier).value(0), QString("巡查记录（1）"), 15000);

    // Three living members and the one who died, each on a card.
    QTRY_COMPARE_WITH_TIMEOUT(dossier->findChildren<QFrame*>("person_card").size(), 4, 15000);
    QStringList lines;
    for (auto* label : dossier->findChildren<QLabel*>("window_line")) lines << label->text();
    QVERIFY(lines.contains("户号：D-100　　户主：孙大　　人口数：3"));
    save_screenshot(dossier, "dossier_window");

    // One click copies a field; an empty one copies nothing.
    QApplication::clipboard()->setText("before");
    QWidget* name = chip_showing(dossier, "孙大");
    QVERIFY(name);
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString("孙大"));
    // The toast names the field and the value copied, so it must exist right after the click.
    auto* toast = dossier->findChild<QLabel*>("copy_toast");
    QVERIFY(toast);
    QCOMPARE(toast->text(), QString("已复制姓名：孙大"));
    // A dash chip stands for an empty field. Clicking it must leave the marker untouched.
    QWidget* dash = chip_showing(dossier, "-");
    QVERIFY(dash);
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(dash, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    dossier->close();
  }

  void an_image_previews_inside_and_a_script_is_only_saved() {
    // A 40×30 image saved under a non-ASCII name. The preview must show it at exactly this size,
    // so it is not scaled.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QString picture = files_.filePath("户口页.png");
    QVERIFY(image.save(picture));
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    open_dossier(*main_of(*app), hid_);
    QWidget* dossier = window_named("dossier_window");
    QVERIFY(dossier);
    QTRY_VERIFY_WITH_TIMEOUT(dossier->findChild<QPushButton*>("dossier_upload"), 15000);

    // Set up before the upload button is clicked, because the file chooser, the upload dialog and
    // the result box it answers all come from that click. seen() lists each box as a title and a
    // text joined by '|'.
    ModalScript upload;
    upload.choose_file(picture);
    upload.then([](QWidget* modal) {
      // The dialog shows only the chosen file's name, not its path.
      QCOMPARE(find<QLabel>(modal, "upload_file")->text(), QString("户口页.png"));
      type_into(modal, "category", "户口页");
      click_later(find<QPushButton>(modal, "upload_send"));
    });
    upload.answer_box();
    QVERIFY(click(dossier, "dossier_upload"));
    QTRY_VERIFY_WITH_TIMEOUT(upload.finished(), 15000);
    QCOMPARE(upload.seen(), QStringList({"完成|附件已上传"}));

    // The dossier opened again with the attachment listed.
    QWidget* again = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (again = window_named("dossier_window")) && attachment_row(again, "户口页.png"), 15000);
    QVERIFY(click(attachment_row(again, "户口页.png"), "attachment_preview"));
    QDialog* preview = modal_named("attachment_preview");
    QVERIFY(preview);
    auto* shown = find<QLabel>(preview, "preview_image");
    // A non-null pixmap of the saved size proves the image was decoded and shown inside the
    // program.
    QVERIFY(shown && !shown->pixmap().isNull());
    QCOMPARE(shown->pixmap().size(), QSize(40, 30));
    save_screenshot(preview, "dossier_attachment_preview");
    preview->close();

    // A script: never handed to the desktop, only offered for saving.
    QString script = files_.filePath("清理.sh");
    {
      QFile file(script);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\necho hi\n");
    }
    // The script goes straight through the API with the same household entity, so only its preview
    // path is exercised in the window.
    upload_attachment(
        {{"entity_type", "household"}, {"entity_id", hid_}, {"category", "其他"}, {"remark", ""}},
        script.toStdString());
    // Closed and reopened so the dossier lists the attachment added behind its back.
    again->close();
    open_dossier(*main_of(*app), hid_);
    QWidget* third = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (third = window_named("dossier_window")) && attachment_row(third, "清理.sh"), 15000);
    // Cleared just before the click, so any URL recorded can only come from this preview.
    opened_.clear();
    ModalScript offer;
    // The save offer is declined. What matters is that no file URL reached open_url along the way.
    offer.answer_box("button_no");
    QVERIFY(click(attachment_row(third, "清理.sh"), "attachment_preview"));
    QTRY_VERIFY_WITH_TIMEOUT(offer.finished(), 15000);
    QCOMPARE(offer.seen(),
             QStringList(
                 {"预览|该类型的文件不能在程序内预览，可另存后用合适的程序打开。\n是否另存为？"}));
    QVERIFY(opened_.isEmpty());
    third->close();
  }

  // Links written from the relations to the head, one taken back, and a visit recorded from
  // the dossier: each window opens itself again with the change.
  void family_links_and_a_visit() {
    // A separate household made for this test alone, so the links written here do not change the
    // counts asserted for D-100.
    long long hid =
        local_insert("INSERT INTO households (household_no, head_name) VALUES ('D-200', '钱大')");
    long long head = local_insert(
        "INSERT INTO residents (household_id, name, relation, gender) "
        "VALUES (%s, '钱大', '户主', '男')",
        {int64_t{hid}});
    // The head's two relatives, which the smart-link dialog is expected to suggest one each.
    local_insert(
        "INSERT INTO residents (household_id, name, relation, gender) VALUES "
        "(%s, '钱妻', '妻', '女'), (%s, '钱子', '子', '男')",
        {int64_t{hid}, int64_t{hid}});
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    open_resident_card(*main_of(*app), head);
    QWidget* card = window_named("person_window");
    QVERIFY(card);
    QTRY_VERIFY_WITH_TIMEOUT(card->findChild<QPushButton*>("family_manual"), 15000);

    // By hand: the suggested relative and relation come first.
    QVERIFY(click(card, "family_manual"));
    QDialog* manual = modal_named("manual_link");
    QVERIFY(manual);
    QTRY_VERIFY_WITH_TIMEOUT(find<QComboBox>(manual, "related"), 15000);
    // The relative combo lists the suggested relative first, its text ending in the suggested
    // relation. The relation combo and the hint are prefilled from that relative's relation to the
    // head.
    QVERIFY(find<QComboBox>(manual, "related")->currentText().endsWith("·建议:妻"));
    QCOMPARE(find<QComboBox>(manual, "relation")->currentText(), QString("妻"));
    QCOMPARE(find<QLabel>(manual, "link_hint")->text(), QString("已按与户主关系预填：妻"));
    save_screenshot(manual, "person_card_manual_link");
    manual->close();

    QVERIFY(click(card, "family_smart"));
    QDialog* smart = modal_named("smart_link");
    QVERIFY(smart);
    QTRY_COMPARE_WITH_TIMEOUT(smart->findChildren<QCheckBox*>("suggestion").size(), 2, 15000);
    save_screenshot(smart, "person_card_smart_link");
    ModalScript written;
    written.answer_box();
    QVERIFY(click(smart, "smart_write"));
    QTRY_VERIFY_WITH_TIMEOUT(written.finished(), 15000);
    QCOMPARE(written.seen(), QStringList({"完成|已写入 2 条关联"}));

    // The card opened again, the two relatives now stored links that may be taken back.
    QWidget* again = nullptr;
    // After writing, the card reopens itself. Each stored link gets one unlink button, so two
    // buttons mean both links were stored.
    QTRY_VERIFY_WITH_TIMEOUT((again = window_named("person_window")) &&
                                 again->findChildren<QPushButton*>("relative_unlink").size() == 2,
                             15000);
    // The unlink confirmation is answered yes. The card that reopens must then show a single
    // stored link.
    ModalScript unlink;
    unlink.answer_box("button_yes");
    QTest::mouseClick(again->findChildren<QPushButton*>("relative_unlink").first(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(unlink.finished(), 15000);
    QWidget* third = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((third = window_named("person_window")) &&
                                 third->findChildren<QPushButton*>("relative_unlink").size() == 1,
                             15000);

    // A visit from the dossier reached through the card.
    QVERIFY(click(third, "card_dossier"));
    QWidget* dossier = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dossier = window_named("dossier_window")) &&
                                 dossier->findChild<QPushButton*>("dossier_visit"),
                             15000);
    // The new household has no visits yet, so the count starts at 0.
    QTRY_COMPARE_WITH_TIMEOUT(history_titles(dossier).value(0), QString("巡查记录（0）"), 15000);
    QVERIFY(click(dossier, "dossier_visit"));
    QDialog* visit = modal_named("visit_dialog");
    QVERIFY(visit);
    // The visit dialog comes prefilled with this household's id and the logged-in user's staff
    // name.
    QCOMPARE(field_text(visit, "household_id"), QString::number(hid));
    QCOMPARE(field_text(visit, "staff_name"), QString("keeper（测试）"));
    type_into(visit, "reason", "入户走访");
    save_screenshot(visit, "dossier_visit");
    ModalScript recorded;
    recorded.answer_box();
    QVERIFY(click(visit, "visit_save"));
    QTRY_VERIFY_WITH_TIMEOUT(recorded.finished(), 15000);
    QCOMPARE(recorded.seen(), QStringList({"完成|已登记"}));
    // Saving reopens the dossier, and the visit count now reads 1.
    QWidget* reopened = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((reopened = window_named("dossier_window")) &&
                                 history_titles(reopened).value(0) == "巡查记录（1）",
                             15000);
    reopened->close();
  }

  void the_person_card_and_its_failure() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    ListPage* residents = open_list(main_of(*app), "residents");
    QVERIFY(residents);
    find<QLineEdit>(residents, "search")->setText("孙大");
    QVERIFY(loads(residents, [&] { click(residents, "list_query"); }));
    // Opens the head of D-100 from the residents list, as the dossier test did from the households
    // list.
    double_click_row(residents, row_of_id(residents, head_));
    QWidget* card = window_named("person_window");
    QVERIFY(card);
    QTRY_COMPARE_WITH_TIMEOUT(card->windowTitle(), QString("人员卡片 · 孙大"), 15000);
    // Three member rows for the household's three living residents. The deceased father is counted
    // in a section of his own.
    QTRY_VERIFY_WITH_TIMEOUT(card->findChildren<QWidget*>("member_row").size() == 3, 15000);
    QStringList sections;
    for (auto* label : card->findChildren<QLabel*>("section_title")) sections << label->text();
    QVERIFY2(sections.contains("本户其他成员（2 / 共 3 人）"), qPrintable(sections.join(",")));
    QVERIFY(sections.contains("已故成员（1）"));
    // The card also carries the household's visit history, which shows the one seeded visit.
    QTRY_COMPARE_WITH_TIMEOUT(history_titles(card).value(0), QString("巡查记录（1）"), 15000);
    save_screenshot(card, "person_card");
    card->close();

    // The server is gone: the card says so and offers to try again, never spinning on.
    const std::string base = api().base();
    api().set_base("http://127.0.0.1:" + std::to_string(free_port()));
    ModalScript failure;
    failure.answer_box();
    open_resident_card(*main_of(*app), head_);
    card = window_named("person_window");
    QVERIFY(card);
    QTRY_VERIFY_WITH_TIMEOUT(failure.finished(), 15000);
    // Only the title before '|' is checked, because the text carries the network error.
    QCOMPARE(failure.seen().value(0).section('|', 0, 0), QString("错误"));
    auto* status = card->findChild<QLabel*>("window_status");
    QVERIFY(status->text().startsWith("加载失败："));
    auto* retry = card->findChild<QPushButton*>("window_retry");
    // The status label and the retry button belong to the same card, which stays open after the
    // failure.
    QVERIFY(retry && retry->isVisible());
    save_screenshot(card, "person_card_failed");
    // The base is restored before the retry. The retry must reload this same card in place and
    // hide the failure status.
    api().set_base(base);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(card->windowTitle(), QString("人员卡片 · 孙大"), 15000);
    QVERIFY(!status->isVisible());
    card->close();
  }

 private:
  QTemporaryDir files_;
  QList<QUrl> opened_;
  long long hid_ = 0, head_ = 0;
};

ORVEL_QT_TEST(DossierWindowTest);
#include "dossier_window_test.moc"
