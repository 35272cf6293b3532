// Start-up and end of the desktop executable: the browser-host argument starts nothing, a
// locked database asks for its password before the server starts, and the signals that end a
// session on Linux leave the database sealed.

#include "client/gui/startup/startup.h"

#include <httplib.h>
#include <signal.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/standalone_db.h"
#include "base/config.h"
#include "client/core/api.h"
#include "host/local_host.h"
#include "storage/db_crypto.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

constexpr const char* kDbPassword = "Lock#Pass2024";

// Sets (or, with nothing, removes) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
        // Nothing can be remembered on this system: the box says so and cannot be ticked.
        auto* remember = prompt->findChild<QCheckBox*>("unlock_remember");
        QVERIFY(remember && !remember->isChecked() && !remember->isEnabled());
        QVERIFY(remember->text().contains("不支持"));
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

  // A logout or shutdown ends the program with a signal: it must leave as closing the window
  // does, with a normal exit, so that the exit handlers (the seal among them) run.
  void ending_signals_end_the_program_normally_data() { signal_rows(); }
  void ending_signals_end_the_program_normally() {
    QFETCH(int, sig);
    QTemporaryDir home;
    int port = free_port();
    QProcess process;
    process.setProcessEnvironment(child_environment(home, port));
    process.start(ORVEL_CLIENT_BINARY, {});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(answers_health(port), 30000);
    ::kill(static_cast<pid_t>(process.processId()), sig);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }

  // The same with an unlocked encrypted database: no plain copy stays on disk.
  void ending_signals_seal_the_database_data() { signal_rows(); }
  void ending_signals_seal_the_database() {
    QFETCH(int, sig);
    QTemporaryDir home;
    auto data = std::filesystem::path(home.filePath("local").toStdString()) / "乡簿系统" / "data";
    {
      ScopedEnv local("LOCALAPPDATA", home.filePath("local").toStdString());
      ScopedEnv mode("ORVEL_DB_MODE", "sqlite");
      ScopedEnv path("ORVEL_SQLITE_PATH", std::nullopt);
      ensure_standalone_db(load_config());
      db_crypto::enable_encryption(kDbPassword, false);
      QVERIFY(db_crypto::seal_database());
    }
    int port = free_port();
    QProcess process;
    process.setProcessEnvironment(child_environment(home, port));
    process.start(ORVEL_SIGNAL_PROBE, {kDbPassword});
    QVERIFY(process.waitForReadyRead(30000));
    QCOMPARE(process.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(std::filesystem::exists(data / "orvel.db"));

    ::kill(static_cast<pid_t>(process.processId()), sig);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!std::filesystem::exists(data / "orvel.db"));
    QVERIFY(std::filesystem::exists(data / "orvel.db.enc"));
  }

 private:
  static void signal_rows() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }

  // A child's environment: a home of its own and a port of its own, nothing of this process's
  // server.
  static QProcessEnvironment child_environment(const QTemporaryDir& home, int port) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ORVEL_SQLITE_PATH", "ORVEL_UPLOAD_DIR", "ORVEL_BACKUP_DIR"}) {
      env.remove(name);
    }
    env.insert("LOCALAPPDATA", home.filePath("local"));
    env.insert("APPDATA", home.filePath("roaming"));
    env.insert("ORVEL_LOCAL_PORT", QString::number(port));
    env.insert("ORVEL_BIND_HOST", "127.0.0.1");
    return env;
  }

  static bool answers_health(int port) {
    httplib::Client health("127.0.0.1", port);
    health.set_connection_timeout(std::chrono::milliseconds(200));
    auto res = health.Get("/api/health");
    return res && res->status == 200;
  }
};

ORVEL_QT_TEST(StartupTest);
#include "startup_test.moc"
