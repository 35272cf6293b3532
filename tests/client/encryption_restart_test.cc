// This PC's database encryption through the security page's dialog, across a restart of the
// in-process server: turned on, sealed as the program's exit seals it, the next start asks for
// the database password, and the dialog turns encryption off again with it. A program of its
// own: the server starts once per process, here after the seal.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/standalone_db.h"
#include "base/config.h"
#include "client/core/api.h"
#include "client/gui/admin/encryption_dialog.h"
#include "client/gui/admin/security_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/startup/startup.h"
#include "storage/db_crypto.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel;
using namespace orvel::client;
using namespace orvel::testing;

namespace {

// Turns database encryption on through the encryption dialog, then seals the database as program
// exit does. It then starts the local server, which must ask for the database password before it
// comes up, and turns encryption off from the security page. initTestCase must run before any
// server start: it picks SQLite mode and a free local port, creates the standalone database and
// adds an admin. Each ModalScript queues answers for its dialogs and message boxes, and its seen
// list is compared with the expected titles and texts.
constexpr const char* kPassword = "Crypt#Pass123";
constexpr const char* kDbPassword = "DbLock#2024";

// A missing label yields a placeholder instead of a null dereference, so a failed comparison
// prints something readable.
QString text_of(QWidget* parent, const char* name) {
  auto* label = find<QLabel>(parent, name);
  return label ? label->text() : "<no label>";
}

}  // namespace

class EncryptionRestartTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    // The environment is set before load_config is called, so the configuration it returns can
    // reflect SQLite mode and the chosen free port.
    setenv("ORVEL_DB_MODE", "sqlite", 1);
    setenv("ORVEL_LOCAL_PORT", std::to_string(free_port()).c_str(), 1);
    ensure_standalone_db(load_config());
    add_local_user("guard", kPassword, "admin");
  }

  void encryption_on_restart_asks_then_off() {
    // On, through the dialog, before any server runs.
    QWidget owner;
    ModalScript on;
    // The first pass checks the off state: no old-password field, and the remember option disabled
    // with its unsupported note. It types a mismatched confirmation so the first box reports the
    // mismatch.
    on.then([](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("encryption_dialog"));
      QCOMPARE(dialog->windowTitle(), QString("数据库加密"));
      QCOMPARE(text_of(dialog, "encryption_state"), QString("当前状态：未开启"));
      QVERIFY(!find<QWidget>(dialog, "old_password"));
      auto* remember = find<QCheckBox>(dialog, "encryption_remember");
      QVERIFY(remember && !remember->isEnabled() && remember->text().contains("不支持"));
      save_screenshot(dialog, "encryption_dialog_off");
      type_into(dialog, "password", kDbPassword);
      type_into(dialog, "confirm", "DbLock#2025");
      click_later(find<QPushButton>(dialog, "encryption_enable"));
    });
    on.answer_box();
    // The second pass fixes the confirmation, and the dialog then reports encryption on.
    on.then([](QWidget* dialog) {
      type_into(dialog, "confirm", kDbPassword);
      click_later(find<QPushButton>(dialog, "encryption_enable"));
    });
    on.answer_box();
    bool changed = false;
    // The checks right after assume the dialog has run to completion inside this call. changed is
    // set only through the callback.
    open_encryption_dialog(&owner, true, [&] { changed = true; });
    QVERIFY(on.finished());
    QVERIFY(changed);
    QCOMPARE(on.seen(), (QStringList{"失败|两次密码不一致",
                                     "完成|数据库加密已开启。\n下次若未勾选「记住本机」，启动时需"
                                     "输入库密码。"}));
    QVERIFY(db_crypto::status().enabled);

    // What the program's exit does: the plain work file goes, the container stays.
    QVERIFY(db_crypto::seal_database());
    QVERIFY(!std::filesystem::exists(db_crypto::plain_db_path()));

    ModalScript unlock;
    unlock.then([](QWidget* prompt) {
      QCOMPARE(prompt->objectName(), QString("unlock_prompt"));
      type_into(prompt, "unlock_password", kDbPassword);
      click_later(find<QPushButton>(prompt, "unlock_button"));
    });
    // The unlock prompt is answered during this call. A URL comes back only when the server came
    // up.
    auto url = start_local_server();
    QVERIFY(unlock.finished());
    QVERIFY(url);
    api().set_base(*url);

    auto app = login("guard", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    // The page is created first, so the spy is attached before show_kind starts its load.
    main->_ensure_page("security");
    auto* page = main->findChild<SecurityPage*>("security_page");
    QVERIFY(page);
    QSignalSpy loaded(page, &SecurityPage::load_finished);
    main->show_kind("security");
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 15000);
    QVERIFY(text_of(page, "security_status").contains("库加密：已开启"));

    ModalScript off;
    off.then([](QWidget* dialog) {
      QCOMPARE(text_of(dialog, "encryption_state"), QString("当前状态：已开启"));
      save_screenshot(dialog, "encryption_dialog_on");
      type_into(dialog, "old_password", "DbLock#Wrong");
      click_later(find<QPushButton>(dialog, "encryption_disable"));
    });
    // Each disable attempt asks for confirmation first. The wrong password then gets its failure
    // box, and the second pass retries with the right one.
    off.answer_box("button_yes");
    off.answer_box();  // the wrong password is refused; the dialog stays
    off.then([](QWidget* dialog) {
      type_into(dialog, "old_password", kDbPassword);
      click_later(find<QPushButton>(dialog, "encryption_disable"));
    });
    off.answer_box("button_yes");
    off.answer_box();
    // Cleared so the wait below sees the reload that follows turning encryption off.
    loaded.clear();
    QVERIFY(click(page, "security_encryption"));
    // The longer wait covers two attempts and the decryption.
    QTRY_VERIFY_WITH_TIMEOUT(off.finished(), 30000);
    QStringList seen = off.seen();
    // seen[2] is the second attempt's confirmation and is not checked.
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0], QString("确认|关闭后库文件将以明文存放，确定？"));
    QVERIFY2(seen[1].startsWith("失败|"), qPrintable(seen[1]));
    QCOMPARE(seen[3], QString("完成|已关闭数据库加密"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 15000);
    QVERIFY(text_of(page, "security_status").contains("库加密：未开启"));
    QVERIFY(!db_crypto::status().enabled);
    // Once encryption is off, only the plain file remains: the container is gone.
    QVERIFY(!std::filesystem::exists(db_crypto::enc_db_path()));
    QVERIFY(std::filesystem::exists(db_crypto::plain_db_path()));
  }
};

ORVEL_QT_TEST(EncryptionRestartTest);
#include "encryption_restart_test.moc"
