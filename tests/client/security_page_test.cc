// The security page against the real in-process server, logged in through the login screen:
// its status line and backup list, a backup made and restored from the page (the typed
// confirmation refused until it is right, a wrong password told while the login stays,
// progress, then the login screen and the data of the backup), and a failing automatic backup
// shown in the status line and the window's status bar; a backup downloaded to a file and
// uploaded back under a name of its own; the database cleared after its typed
// confirmation, the administrator kept. Pictures into ORVEL_SCREENSHOT_DIR.

#include "client/gui/admin/security_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "client/core/api.h"
#include "client/core/calls/backups.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;

namespace {

constexpr const char* kPassword = "Safe#Pass123";
constexpr const char* kBackupPassword = "Backup#2024";

// Shows the security page and waits for its first load; nullptr when that fails.
SecurityPage* open_security(MainPage* main) {
  main->_ensure_page("security");
  auto* page = main->findChild<SecurityPage*>("security_page");
  if (!page) return nullptr;
  QSignalSpy loaded(page, &SecurityPage::load_finished);
  main->show_kind("security");
  bool ok = QTest::qWaitFor([&] { return loaded.count() > 0; }, 15000);
  return ok && loaded.first().first().toBool() ? page : nullptr;
}

// Runs action and waits for the page's next load.
bool reloads(SecurityPage* page, const std::function<void()>& action) {
  QSignalSpy loaded(page, &SecurityPage::load_finished);
  action();
  return QTest::qWaitFor([&] { return loaded.count() > 0; }, 30000);
}

QString status_line(SecurityPage* page) {
  return page->findChild<QLabel*>("security_status")->text();
}

long long residents_named(const std::string& name) {
  auto conn = open_local_db();
  return *orvel::db::to_int(conn->scalar("SELECT COUNT(*) FROM residents WHERE name=%s", {name}));
}

// Types into the named fields of a dialog and presses its button later.
void fill_and_press(QWidget* dialog, const std::vector<std::pair<const char*, QString>>& fields,
                    const char* button) {
  for (const auto& [name, text] : fields) type_into(dialog, name, text);
  click_later(dialog->findChild<QPushButton*>(button));
}

}  // namespace

class SecurityPageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    install_look(*qApp);
    start_test_server();
    add_local_user("keeper", kPassword, "admin");
  }

  void status_line_and_buttons() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    SecurityPage* page = open_security(main_of(*app));
    QVERIFY(page);
    QString line = status_line(page);
    QVERIFY2(line.startsWith("弱密码提醒：否　　JWT已自定义："), qPrintable(line));
    QVERIFY(line.contains("库加密：未开启"));
    QVERIFY(line.contains("自动间隔：24 小时"));
    QVERIFY(page->own_server());
    QCOMPARE(page->findChild<QPushButton*>("security_encryption")->text(), QString("数据库加密"));
    save_screenshot(app.get(), "security_page");

    // Actions on a backup need one chosen.
    ModalScript script;
    script.answer_box();
    script.answer_box();
    QVERIFY(click(page, "backup_restore"));
    QVERIFY(click(page, "backup_download"));
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.seen(),
             (QStringList{"提示|请先选择要恢复的备份文件", "提示|请先选择备份文件"}));
  }

  // The reason of a failed automatic backup stays in view until a later one succeeds.
  void a_failing_automatic_backup_is_shown() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    MainPage* main = main_of(*app);
    SecurityPage* page = open_security(main);
    QVERIFY(page);
    auto* bar = main->findChild<QLabel*>("status_bar");
    QVERIFY(bar && !bar->isVisible());
    main->report_auto_backup("备份密码错误或文件已损坏");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QString("自动备份失败：备份密码错误或文件已损坏"));
    QVERIFY(status_line(page).endsWith("\n自动备份失败：备份密码错误或文件已损坏"));
    save_screenshot(app.get(), "security_page_auto_backup_failed");
    main->report_auto_backup("");
    QVERIFY(!bar->isVisible());
    QVERIFY(!status_line(page).contains("自动备份失败"));
  }

  void backup_then_restore_from_the_page() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    SecurityPage* page = open_security(main_of(*app));
    QVERIFY(page);
    local_insert("INSERT INTO residents (name) VALUES (%s)", {std::string("备份前的人")});
    long long listed = page->backups()->total().value_or(0);

    ModalScript script;
    script.then([](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("backup_dialog"));
      QCOMPARE(dialog->windowTitle(), QString("加密备份"));
      // Nothing can be remembered on this system: the box says so instead of promising.
      auto* remember = dialog->findChild<QCheckBox*>("backup_remember");
      QVERIFY(remember && !remember->isEnabled() && !remember->isChecked());
      save_screenshot(dialog, "backup_dialog");
      fill_and_press(dialog, {{"password", kBackupPassword}, {"confirm", "Backup#2025"}},
                     "backup_start");
    });
    script.answer_box();  // 两次密码不一致: the dialog stays with what was typed
    script.then([](QWidget* dialog) {
      QCOMPARE(field_text(dialog, "password"), QString(kBackupPassword));
      fill_and_press(dialog, {{"confirm", kBackupPassword}}, "backup_start");
    });
    script.answer_box();
    QVERIFY(reloads(page, [&] { QVERIFY(click(page, "security_backup_now")); }));
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.seen().size(), 2);
    QCOMPARE(script.seen()[0], QString("失败|两次密码不一致"));
    QVERIFY(script.seen()[1].startsWith("完成|已生成加密备份：orvel_backup_"));
    QCOMPARE(page->backups()->total().value_or(0), listed + 1);
    QString newest =
        QString::fromStdString(page->backups()->records().front()["name"].get<std::string>());
    QCOMPARE(page->backups()->model()->index(0, 3).data().toString(), QString("是"));
    QVERIFY(!status_line(page).contains("上次备份：无"));

    // Changed after the backup: gone once it is restored.
    local_insert("INSERT INTO residents (name) VALUES (%s)", {std::string("备份后的人")});
    select_rows(page->backups(), {0});

    ModalScript restore;
    restore.then([&](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("restore_dialog"));
      QVERIFY(dialog->findChild<QLabel*>("restore_warning")->text().contains(newest));
      QVERIFY(dialog->findChild<QCheckBox*>("restore_backup_first")->isChecked());
      save_screenshot(dialog, "restore_dialog");
      fill_and_press(dialog, {{"password", kBackupPassword}, {"confirm_text", "恢复"}},
                     "restore_confirm");
    });
    restore.answer_box();  // the typed confirmation is checked before anything is sent
    restore.then([](QWidget* dialog) {
      fill_and_press(dialog, {{"password", "Wrong#2024"}, {"confirm_text", "恢复备份"}},
                     "restore_confirm");
    });
    restore.answer_box("button_yes");
    restore.answer_box();  // the server's refusal; the login stays
    restore.then([](QWidget* dialog) {
      QCOMPARE(field_text(dialog, "confirm_text"), QString("恢复备份"));
      fill_and_press(dialog, {{"password", kBackupPassword}}, "restore_confirm");
    });
    restore.answer_box("button_yes");
    restore.answer_box();
    QVERIFY(click(page, "backup_restore"));
    QTRY_VERIFY_WITH_TIMEOUT(restore.finished(), 60000);
    QStringList seen = restore.seen();
    QCOMPARE(seen.size(), 5);
    QCOMPARE(seen[0], QString("失败|请输入「恢复备份」四字确认"));
    QCOMPARE(seen[1], QString("再次确认|确定用所选备份覆盖当前数据库？"));
    QCOMPARE(seen[2], QString("失败|备份密码错误或文件已损坏"));
    QVERIFY2(seen[4].startsWith("完成|已从备份恢复，请重新登录\n来源：" + newest +
                                "\n安全备份：orvel_backup_"),
             qPrintable(seen[4]));

    // The login has ended; the data are the backup's, and the account logs in again.
    QTRY_VERIFY(main_of(*app) == nullptr);
    QVERIFY(app->findChild<QWidget*>("login_button"));
    QCOMPARE(residents_named("备份前的人"), 1LL);
    QCOMPARE(residents_named("备份后的人"), 0LL);
    app.reset();
    QVERIFY(login("keeper", kPassword));
  }

  // With another PC's server the encryption button still acts on this PC's database: it says
  // so, and the status line leaves this PC's encryption out.
  void another_servers_page_keeps_this_pcs_encryption_apart() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    std::string own = api().base();
    api().set_base("http://127.0.0.1:1");  // only built, never loaded: nothing is sent there
    SecurityPage remote(*main_of(*app));
    api().set_base(own);
    QVERIFY(!remote.own_server());
    QCOMPARE(remote.findChild<QPushButton*>("security_encryption")->text(),
             QString("本机数据库加密"));
    ModalScript script;
    script.then([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("本机数据库加密"));
      QVERIFY(dialog->findChild<QLabel*>("encryption_scope")
                  ->text()
                  .startsWith("此处设置的是本电脑上的数据库"));
      QTimer::singleShot(0, dialog, &QWidget::close);
    });
    QVERIFY(click(&remote, "security_encryption"));
    QVERIFY(script.finished());
  }

  // A new signing key ends every login, this window's too.
  void a_new_signing_key_ends_the_login() {
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    SecurityPage* page = open_security(main_of(*app));
    QVERIFY(page);
    ModalScript script;
    script.answer_box("button_yes");
    script.answer_box();
    QVERIFY(click(page, "security_rotate"));
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.seen().value(0), QString("确认|轮换 JWT 后，所有人需要重新登录。继续？"));
    QVERIFY(script.seen().value(1).startsWith("完成|新的 JWT 密钥已生效。"));
    QTRY_VERIFY(main_of(*app) == nullptr);
    app.reset();
    QVERIFY(login("keeper", kPassword));
  }

  // Last: everything but the administrator goes.
  // The file saved is the server's backup, byte for byte; uploaded back it is checked with its
  // password (a wrong one leaves nothing behind) and listed under a name of its own.
  void a_backup_downloads_and_uploads_again() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    SecurityPage* page = open_security(main_of(*app));
    QVERIFY(page);
    QVERIFY(reloads(page, [&] {
      create_backup(kBackupPassword);
      page->load();
    }));
    std::string name = page->backups()->records().front()["name"].get<std::string>();
    long long listed = page->backups()->total().value_or(0);
    select_rows(page->backups(), {0});

    QString path = folder.filePath("下载的备份");
    QString proposed;
    ModalScript saved;
    saved.choose_file(path, &proposed);
    saved.answer_box();
    QVERIFY(click(page, "backup_download"));
    QTRY_VERIFY_WITH_TIMEOUT(saved.finished(), 30000);
    QCOMPARE(proposed, QString::fromStdString(name));
    path += ".obak";  // the kind of file is added when the name has none
    QCOMPARE(saved.seen(), QStringList({"完成|已下载到\n" + path + "\n（加密备份需密码才能恢复）"}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), download_backup(name, nullptr));

    ModalScript upload;
    upload.choose_file(path);
    upload.then([](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("upload_dialog"));
      save_screenshot(dialog, "upload_dialog");
      fill_and_press(dialog, {{"password", "Wrong#2024"}}, "upload_start");
    });
    upload.answer_box();  // the server's refusal; the dialog stays
    upload.then([](QWidget* dialog) {
      fill_and_press(dialog, {{"password", kBackupPassword}}, "upload_start");
    });
    upload.answer_box();
    QVERIFY(reloads(page, [&] { QVERIFY(click(page, "backup_upload")); }));
    QTRY_VERIFY_WITH_TIMEOUT(upload.finished(), 30000);
    QCOMPARE(upload.seen().value(0), QString("失败|备份密码错误或文件已损坏"));
    QVERIFY2(upload.seen().value(1).startsWith("完成|已上传：orvel_backup_"),
             qPrintable(upload.seen().value(1)));
    QCOMPARE(page->backups()->total().value_or(0), listed + 1);
  }

  void clearing_the_database_from_the_page() {
    local_insert("INSERT INTO residents (name) VALUES (%s)", {std::string("清空前的人")});
    auto app = login("keeper", kPassword);
    QVERIFY(app);
    SecurityPage* page = open_security(main_of(*app));
    QVERIFY(page);
    ModalScript script;
    script.then([](QWidget* dialog) {
      QCOMPARE(dialog->objectName(), QString("clearing_dialog"));
      save_screenshot(dialog, "clearing_dialog");
      fill_and_press(dialog, {{"confirm_text", "清空数据库"}}, "clearing_confirm");
    });
    script.answer_box();  // backing up first needs its password
    script.then([](QWidget* dialog) {
      dialog->findChild<QCheckBox*>("clearing_backup_first")->setChecked(false);
      fill_and_press(dialog, {{"confirm_text", "清空"}}, "clearing_confirm");
    });
    script.answer_box();  // the typed confirmation is checked before anything is sent
    script.then([](QWidget* dialog) {
      fill_and_press(dialog, {{"confirm_text", "清空数据库"}}, "clearing_confirm");
    });
    script.answer_box("button_yes");
    script.answer_box();
    QVERIFY(click(page, "security_clear"));
    QTRY_VERIFY_WITH_TIMEOUT(script.finished(), 60000);
    QStringList seen = script.seen();
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0], QString("失败|勾选备份时请填写至少 6 位备份密码"));
    QCOMPARE(seen[1], QString("失败|请输入「清空数据库」四字确认"));
    QVERIFY2(seen[3].startsWith("完成|") && seen[3].endsWith("\n备份文件：无"),
             qPrintable(seen[3]));
    QTRY_VERIFY(main_of(*app) == nullptr);
    QCOMPARE(residents_named("清空前的人"), 0LL);
    app.reset();
    QVERIFY(login("keeper", kPassword));
  }
};

ORVEL_QT_TEST(SecurityPageTest);
#include "security_page_test.moc"
