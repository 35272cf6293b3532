// conn_prefs.json: what is read from whatever lies on disk, and what a save keeps.

#include "client/core/conn_prefs.h"

#include <QTest>
#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "base/json.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;

namespace {

// Truncates and writes the raw text, so load_prefs sees exactly a row's content, however
// malformed.
void write_prefs(const std::string& text) {
  std::ofstream(conn_prefs_file(), std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

class ConnPrefsTest : public QObject {
  Q_OBJECT

 private slots:
  // Removes both files so each test starts with no saved state; a missing file is no error for
  // std::filesystem::remove.
  void init() {
    std::filesystem::remove(conn_prefs_file());
    std::filesystem::remove(login_pass_file());
  }

  void load_data() {
    QTest::addColumn<QString>("file");  // "-" for no file
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("remote_url");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("remember");
    // Defaults when nothing usable is stored: mode local, no remote URL, username admin, password
    // not remembered.
    QTest::newRow("missing") << "-"
                             << "local"
                             << ""
                             << "admin" << false;
    // A file that does not parse, or parses to something other than an object, gives the same
    // defaults as no file.
    QTest::newRow("broken json") << "{mode:"
                                 << "local"
                                 << ""
                                 << "admin" << false;
    QTest::newRow("not an object") << R"(["remote"])"
                                   << "local"
                                   << ""
                                   << "admin" << false;
    QTest::newRow("empty object") << "{}"
                                  << "local"
                                  << ""
                                  << "admin" << false;
    // Every string value is trimmed and the mode is lower-cased, so "Remote " reads as remote.
    QTest::newRow("Remote with blank")
        << R"({"mode":"Remote ","remote_url":" http://10.0.0.2:18765 ","username":" 张三 ","remember_password":true})"
        << "remote"
        << "http://10.0.0.2:18765"
        << "张三" << true;
    // Only "remote" selects remote; any other mode reads as local.
    QTest::newRow("lan is local") << R"({"mode":"lan"})"
                                  << "local"
                                  << ""
                                  << "admin" << false;
    // Null values count as absent and take the defaults.
    QTest::newRow("null values")
        << R"({"mode":null,"remote_url":null,"username":null,"remember_password":null})"
        << "local"
        << ""
        << "admin" << false;
    // A username that is blank after trimming falls back to admin.
    QTest::newRow("blank username") << R"({"username":"  "})"
                                    << "local"
                                    << ""
                                    << "admin" << false;
    // remember_password is read by truthiness: nonzero numbers and any string are true, even "no";
    // zero is false.
    QTest::newRow("truthy number") << R"({"remember_password":1})"
                                   << "local"
                                   << ""
                                   << "admin" << true;
    QTest::newRow("zero") << R"({"remember_password":0})"
                          << "local"
                          << ""
                          << "admin" << false;
    QTest::newRow("text is truthy") << R"({"remember_password":"no"})"
                                    << "local"
                                    << ""
                                    << "admin" << true;
  }
  // The file is written before load_prefs runs, and the "-" rows leave the file removed by init.
  void load() {
    QFETCH(QString, file);
    if (file != "-") write_prefs(file.toStdString());
    QFETCH(QString, mode);
    QFETCH(QString, remote_url);
    QFETCH(QString, username);
    QFETCH(bool, remember);
    ConnPrefs prefs = load_prefs();
    QCOMPARE(QString::fromStdString(prefs.mode), mode);
    QCOMPARE(QString::fromStdString(prefs.remote_url), remote_url);
    QCOMPARE(QString::fromStdString(prefs.username), username);
    QCOMPARE(prefs.remember_password, remember);
  }

  void save_merges_with_stored() {
    // Stores every field, so the next save can be seen to keep or replace each one.
    save_prefs("remote", "http://10.0.0.2:18765", std::string("clerk"), true);
    save_prefs(" LOCAL ");  // username and remember_password omitted: kept; remote_url emptied
    ConnPrefs prefs = load_prefs();
    QCOMPARE(prefs.mode, std::string("local"));
    QCOMPARE(prefs.remote_url, std::string());
    QCOMPARE(prefs.username, std::string("clerk"));
    QCOMPARE(prefs.remember_password, true);

    // An unknown mode is stored or read as local, an empty username reads back as admin, and false
    // replaces the stored remember flag.
    save_prefs("weird", "", std::string(""), false);
    prefs = load_prefs();
    QCOMPARE(prefs.mode, std::string("local"));
    QCOMPARE(prefs.username, std::string("admin"));
    QCOMPARE(prefs.remember_password, false);
  }

  // The saved file holds exactly the four keys, keeps non-ASCII text as UTF-8 rather than escapes,
  // and is indented by two spaces.
  void save_writes_all_keys_readably() {
    save_prefs("remote", "http://村委.local:18765", std::string("李四"), false);
    std::string text = orvel::read_file(conn_prefs_file());
    auto json = orvel::Json::parse(text);
    QCOMPARE(json.size(), size_t{4});
    for (const char* key : {"mode", "remote_url", "username", "remember_password"}) {
      QVERIFY2(json.contains(key), key);
    }
    QVERIFY(text.find("李四") != std::string::npos);                      // non-ASCII unescaped
    QVERIFY(text.find("\n  \"mode\": \"remote\"") != std::string::npos);  // two-space indent
  }

  // This system offers no per-user protection: nothing is stored, nothing loaded, and a file
  // left from elsewhere is still deleted on request.
  void remembered_password_never_in_clear() {
    // Remembering is switched on here, yet neither the save nor the update below may create the
    // password file.
    save_prefs("local", "", std::nullopt, true);
    save_remembered_login_password("Secret#123");
    update_remembered_login_if_enabled("Secret#456");
    QVERIFY(!std::filesystem::exists(login_pass_file()));
    QVERIFY(!try_load_remembered_login_password());

    // A file placed by other means is still not read back, but clearing removes it.
    std::ofstream(login_pass_file()) << "blob";
    QVERIFY(!try_load_remembered_login_password());
    clear_remembered_login_password();
    QVERIFY(!std::filesystem::exists(login_pass_file()));
  }
};

ORVEL_QT_TEST(ConnPrefsTest);
#include "conn_prefs_test.moc"
