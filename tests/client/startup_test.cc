// Start-up of the desktop executable: the browser-host argument starts nothing, and a locked
// database asks for its password before the server starts.

#include "client/gui/startup.h"

#include <QAbstractButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "client/core/api.h"
#include "core/config.h"
#include "core/standalone_db.h"
#include "crypto/db_crypto.h"
#include "host/local_host.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

constexpr const char* kDbPassword = "Lock#Pass2024";

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void webview_host_argument_starts_nothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alone") << QStringList({"--yibao-webview-host"});
    QTest::newRow("after others") << QStringList({"--port", "9000", "--yibao-webview-host"});
    QTest::newRow("between") << QStringList({"-x", "--yibao-webview-host", "--owner-hwnd", "5"});
  }
  void webview_host_argument_starts_nothing() {
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCALAPPDATA", home.filePath("local"));
    env.insert("APPDATA", home.filePath("roaming"));
    env.insert("ORVEL_LOCAL_PORT", QString::number(free_port()));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(ORVEL_CLIENT_BINARY, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("--yibao-webview-host"));
    auto data = std::filesystem::path(home.filePath("local").toStdString()) / "乡簿系统" / "data";
    QVERIFY(!std::filesystem::exists(data / "orvel.db"));
    QVERIFY(!std::filesystem::exists(data / "local_api.log"));
  }

  // One sealed database for the rest: closing the prompt gives up; a wrong password is told and
  // the prompt stays; the right one starts the server.
  void locked_database_asks_for_its_password() {
    setenv("ORVEL_DB_MODE", "sqlite", 1);
    setenv("ORVEL_LOCAL_PORT", std::to_string(free_port()).c_str(), 1);
    ensure_standalone_db(load_config());
    db_crypto::enable_encryption(kDbPassword, false);
    QVERIFY(db_crypto::seal_database());
    QVERIFY(!std::filesystem::exists(db_crypto::plain_db_path()));

    {
      ModalScript script;
      script.then([](QWidget* prompt) {
        QCOMPARE(prompt->objectName(), QString("unlock_prompt"));
        QCOMPARE(prompt->windowTitle(), QString("解锁数据库"));
        QCOMPARE(prompt->size(), QSize(420, 220));
        save_screenshot(prompt, "unlock_prompt");
        QTimer::singleShot(0, prompt, &QWidget::close);
      });
      QVERIFY(!client::start_local_server());
      QVERIFY(script.finished());
    }

    ModalScript script;
    script.then([](QWidget* prompt) {
      type_into(prompt, "unlock_password", "wrong-password");
      click_later(prompt->findChild<QAbstractButton*>("unlock_button"));
    });
    script.answer_box();
    script.then([](QWidget* prompt) {
      type_into(prompt, "unlock_password", kDbPassword);
      click_later(prompt->findChild<QAbstractButton*>("unlock_button"));
    });
    auto url = client::start_local_server();
    QVERIFY(script.finished());
    QCOMPARE(script.seen().size(), 1);
    QVERIFY(script.seen().first().startsWith("解锁失败|"));
    QVERIFY(url);
    QCOMPARE(*url, host::loopback_api_url());
    client::api().set_base(*url);
    QCOMPARE(client::api().get("/api/health")["ok"].get<bool>(), true);
  }
};

ORVEL_QT_TEST(StartupTest);
#include "startup_test.moc"
