// The village page against the real in-process server, logged in through the login screen: a
// half-given office position is refused with what was typed kept, a save makes the sidebar and
// the window title follow, and both coordinates blank clear the position. Pictured into
// ORVEL_SCREENSHOT_DIR.

#include "client/gui/admin/village_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "client/core/api.h"
#include "client/core/calls/org.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;
using orvel::Json;

namespace {

constexpr const char* kPassword = "Town#Pass123";

VillagePage* open_village(MainPage* main) {
  main->_ensure_page("village");
  auto* page = main->findChild<VillagePage*>("village_page");
  if (!page) return nullptr;
  QSignalSpy loaded(page, &VillagePage::load_finished);
  main->show_kind("village");
  return QTest::qWaitFor([&] { return loaded.count() > 0; }, 15000) ? page : nullptr;
}

// Presses "保存" and answers the box it shows; the box's "title|text".
QString save_and_answer(VillagePage* page) {
  ModalScript script;
  script.answer_box();
  QSignalSpy saved(page, &VillagePage::save_finished);
  QSignalSpy loaded(page, &VillagePage::load_finished);
  click(page, "village_save");
  QTest::qWaitFor([&] { return script.finished() && saved.count() > 0; }, 15000);
  // A save that went through reloads the page.
  if (saved.count() > 0 && saved.first().first().toBool()) {
    QTest::qWaitFor([&] { return loaded.count() > 0; }, 15000);
  }
  return script.seen().value(0);
}

}  // namespace

class VillagePageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("mayor", kPassword, "admin");
  }

  void the_window_title_follows_a_saved_village() {
    auto app = login("mayor", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    VillagePage* page = open_village(main);
    QVERIFY(page);

    type_into(page, "village_name", "青山村");
    type_into(page, "village_code", "430121");
    type_into(page, "office_lat", "28.2");
    type_into(page, "office_lng", "");
    page->findChild<QPlainTextEdit*>("village_intro")->setPlainText("  全村 320 户  ");
    QCOMPARE(save_and_answer(page), QString("提示|村委会经纬度格式不正确"));
    QCOMPARE(field_text(page, "village_name"), QString("青山村"));
    QCOMPARE(field_text(page, "office_lat"), QString("28.2"));

    type_into(page, "office_lng", "112.9");
    QCOMPARE(save_and_answer(page), QString("完成|村名已更新为：青山村"));
    QCOMPARE(app->windowTitle(), QString("青山村 · 乡簿系统"));
    QCOMPARE(main->findChild<QLabel*>("org_title")->text(), QString("青山村"));
    QCOMPARE(page->findChild<QLabel*>("village_preview")->text(),
             QString("预览：青山村（编码 430121） · 村委会 28.2, 112.9"));
    QCOMPARE(page->findChild<QPlainTextEdit*>("village_intro")->toPlainText(),
             QString("全村 320 户"));
    save_screenshot(app.get(), "village_page");

    type_into(page, "office_lat", "");
    type_into(page, "office_lng", " ");
    QCOMPARE(save_and_answer(page), QString("完成|村名已更新为：青山村"));
    Json org = read_org();
    QVERIFY(org["office_lat"].is_null() && org["office_lng"].is_null());
    QCOMPARE(field_text(page, "office_lat"), QString());
  }
};

ORVEL_QT_TEST(VillagePageTest);
#include "village_page_test.moc"
