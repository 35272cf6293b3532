// Every client test program runs offscreen with a private data directory and settings folder,
// and without the caller's ORVEL_* settings, so tests never touch a real office's data.
// "--list-classes" prints the registered Qt Test classes; a class named on the command line
// runs alone, none named runs them all.

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/qt_test_registry.h"
#include "support/temp_dir.h"

namespace orvel::testing {

namespace {

std::map<std::string, QtTestFactory>& registry() {
  static std::map<std::string, QtTestFactory> tests;
  return tests;
}

}  // namespace

bool register_qt_test(const char* name, QtTestFactory factory) {
  registry()[name] = std::move(factory);
  return true;
}

}  // namespace orvel::testing

int main(int argc, char** argv) {
  // How CTest learns the classes of this program: one name per line, and nothing else run.
  if (argc == 2 && std::strcmp(argv[1], "--list-classes") == 0) {
    for (const auto& [name, factory] : orvel::testing::registry()) std::cout << name << "\n";
    return 0;
  }
  static orvel::testing::TempDir home("orvel-client-test");
  setenv("LOCALAPPDATA", (home.path() / "local").c_str(), 1);
  setenv("APPDATA", (home.path() / "roaming").c_str(), 1);
  for (const char* name :
       {"ORVEL_DB_MODE", "ORVEL_SQLITE_PATH", "ORVEL_DB_HOST", "ORVEL_DB_PORT", "ORVEL_DB_USER",
        "ORVEL_DB_PASSWORD", "ORVEL_DB_NAME", "ORVEL_JWT_SECRET", "ORVEL_ADMIN_INITIAL_PASSWORD",
        "ORVEL_CONFIG_FILE", "ORVEL_STANDALONE", "ORVEL_BIND_HOST", "ORVEL_LOCAL_PORT",
        "ORVEL_UPLOAD_DIR", "ORVEL_BACKUP_DIR", "ORVEL_WIN7"}) {
    unsetenv(name);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  std::vector<std::string> wanted;
  std::vector<char*> qt_args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (orvel::testing::registry().count(argv[i])) {
      wanted.push_back(argv[i]);
    } else {
      qt_args.push_back(argv[i]);
    }
  }
  if (wanted.empty()) {
    for (const auto& [name, factory] : orvel::testing::registry()) wanted.push_back(name);
  }
  int failures = 0;
  for (const auto& name : wanted) {
    auto test = orvel::testing::registry()[name]();
    failures += QTest::qExec(test.get(), static_cast<int>(qt_args.size()), qt_args.data());
  }
  return failures == 0 ? 0 : 1;
}
