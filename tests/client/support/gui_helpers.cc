/*
 * Helpers shared by the client GUI tests: one local server per process on a free port, direct
 * access to the local SQLite database for seeding and counting rows, and widget drivers that log
 * in, type, click and save screenshots. ModalScript handles modal windows that block the test: its
 * 20 ms timer hands each new active modal to the next queued step, so steps must be queued before
 * the action that opens the first window. Message boxes are recorded as "title|text" in seen_ for
 * the test to compare.
 */
#include "support/gui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <cstdlib>

#include "base/initial_password.h"
#include "base/paths.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/main_window/main_page.h"
#include "crypto/password_hash.h"
#include "db/schema_steps.h"
#include "db/sqlite_connection.h"
#include "host/local_host.h"
#include "http/facilities.h"

namespace orvel::testing {

int free_port() {
  QTcpServer probe;
  // Listening on port 0 lets the system pick an unused local port, which is read and then released
  // for the caller.
  probe.listen(QHostAddress::LocalHost, 0);
  int port = probe.serverPort();
  probe.close();
  return port;
}

std::string start_test_server() {
  // The static initializer runs once per process, so every later call returns the first server's
  // url; the port is put in the environment before the server starts.
  static const std::string url = [] {
    setenv("ORVEL_LOCAL_PORT", std::to_string(free_port()).c_str(), 1);
    return host::start_local_api(30);
  }();
  return url;
}

std::string initial_admin_password_on_file() {
  // An empty string stands for no initial password on file.
  return initial_admin_password(Config{}).value_or("");
}

db::ConnectionScope open_local_db() {
  return db::ConnectionScope(db::connect_sqlite(default_db_path().string()));
}

long long local_insert(const std::string& sql, const db::Params& args) {
  auto conn = open_local_db();
  // The value of lastrowid is read without a check, so the statement must be an insert that yields
  // one.
  return *conn->execute(sql, args).lastrowid;
}

void add_local_user(const std::string& username, const std::string& password,
                    const std::string& role, bool reimburse_clerk) {
  db::ConnectionScope conn(db::connect_sqlite(default_db_path().string()));
  // The schema is brought up to date before the insert, so the users columns named below exist.
  db::upgrade_schema(*conn);
  conn->execute(
      "INSERT INTO users (username, password_hash, display_name, role, status, "
      "is_reimburse_clerk) VALUES (%s, %s, %s, %s, 1, %s)",
      {username, hash_password(password), username + "（测试）", role,
       int64_t{reimburse_clerk ? 1 : 0}});
}

ModalScript::ModalScript() {
  // The timer only fires while an event loop runs, such as a modal's exec or a QTest wait.
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start();
}

ModalScript::~ModalScript() = default;

void ModalScript::then(Step step) {
  steps_.push_back({std::move(step), false});
}

void ModalScript::answer_box(const char* button) {
  // The step is marked boxes_only, so poll passes over any other kind of modal until a message box
  // appears.
  steps_.push_back({[this, button](QWidget* modal) {
                      auto* box = qobject_cast<QMessageBox*>(modal);
                      seen_ << box->windowTitle() + "|" + box->text();
                      if (auto* target = box->findChild<QAbstractButton*>(button)) {
                        click_later(target);
                      }
                    },
                    true});
}

void ModalScript::choose_file(const QString& path, QString* proposed) {
  then([path, proposed](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    QVERIFY(chooser);
    auto* typed = chooser->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(typed);
    if (proposed) *proposed = typed->text();
    typed->setText(path);
    // Accepting through the queue lets this step return before the dialog's exec ends.
    QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
  });
}

void ModalScript::poll() {
  if (steps_.empty()) return;
  QWidget* modal = QApplication::activeModalWidget();
  // Remembering the handled window keeps one window from being given two steps.
  if (!modal || !modal->isVisible() || modal == last_handled_) return;
  // A progress window is waited out, as a user would: the script answers what comes after it.
  if (qobject_cast<QProgressDialog*>(modal)) return;
  if (steps_.front().boxes_only && !qobject_cast<QMessageBox*>(modal)) return;
  last_handled_ = modal;
  // The step leaves the queue before it runs, so a window opened from inside it meets the next
  // step, not this one.
  Step step = std::move(steps_.front().step);
  steps_.pop_front();
  step(modal);
}

void click_later(QWidget* button) {
  QPointer<QWidget> target(button);
  // A zero-time shot lets the running step return first, so a click that opens a modal does not
  // block it; the QPointer drops the click if the button is gone.
  QTimer::singleShot(0, [target] {
    if (auto* clickable = qobject_cast<QAbstractButton*>(target.data())) clickable->click();
  });
}

void type_into(QWidget* parent, const char* name, const QString& text) {
  auto* edit = find<QLineEdit>(parent, name);
  if (!edit) return;
  edit->clear();
  for (QChar ch : text) {
    // Key clicks know ASCII keys only; other characters arrive as typed text, as from an input
    // method.
    if (ch.unicode() < 128) {
      QTest::keyClick(edit, ch.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
}

std::unique_ptr<client::App> open_app() {
  auto app = std::make_unique<client::App>();
  app->show();
  app->show_login();
  return app;
}

void submit_login(client::App& app, const QString& username, const QString& password) {
  type_into(&app, "username", username);
  type_into(&app, "password", password);
  // A real mouse click, so the button must be visible and enabled to act.
  QTest::mouseClick(find<QAbstractButton>(&app, "login_button"), Qt::LeftButton);
}

void save_screenshot(QWidget* widget, const QString& name) {
  const char* dir = std::getenv("ORVEL_SCREENSHOT_DIR");
  // Without a directory in ORVEL_SCREENSHOT_DIR nothing is saved.
  if (!dir || !*dir || !widget) return;
  // Widgets added a moment ago show once the event loop has run.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QDir().mkpath(dir);
  widget->grab().save(QDir(dir).filePath(name + ".png"));
}

bool click(QWidget* parent, const char* name) {
  auto* button = find<QAbstractButton>(parent, name);
  if (!button) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

QString field_text(QWidget* parent, const char* name) {
  auto* entry = find<QLineEdit>(parent, name);
  return entry ? entry->text() : "<no field>";
}

void select_rows(client::ListPage* page, const std::vector<int>& rows) {
  QItemSelection selection;
  // Only column 0 of each row is selected; the Rows flag widens it to the whole row, and
  // ClearAndSelect drops the earlier selection.
  for (int row : rows) selection.select(page->model()->index(row, 0), page->model()->index(row, 0));
  page->table()->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QDialog* modal_named(const char* name) {
  QDialog* found = nullptr;
  bool shown = QTest::qWaitFor(
      [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Only a visible QDialog with that object name counts; after 15 s without one the result
        // is nullptr.
        if (modal && modal->objectName() == name && modal->isVisible()) found = modal;
        return found != nullptr;
      },
      15000);
  return shown ? found : nullptr;
}

client::MainPage* main_of(client::App& app) {
  return app.findChild<client::MainPage*>("main_page");
}

std::unique_ptr<client::App> login(const QString& username, const QString& password) {
  auto app = open_app();
  submit_login(*app, username, password);
  bool ready = QTest::qWaitFor(
      [&] { return main_of(*app) && main_of(*app)->current_kind() == "workbench"; }, 15000);
  if (!ready) return nullptr;
  // An office screen rather than the small offscreen one the window is maximised to.
  app->showNormal();
  // A fixed size makes screenshots alike from run to run.
  app->resize(1440, 900);
  return app;
}

bool loads(client::ListPage* page, const std::function<void()>& action) {
  // The spy exists before the action, so a load that finishes inside it is still counted.
  QSignalSpy spy(page, &client::ListPage::load_finished);
  action();
  return QTest::qWaitFor([&] { return spy.count() > 0; }, 15000);
}

client::ListPage* open_list(client::MainPage* main, const std::string& kind) {
  main->_ensure_page(kind);
  client::ListPage* page = client::find_list_page(*main, kind);
  // The page is made first so find_list_page can find it; nullptr when it is missing or no load
  // finishes within 15 s.
  if (!page || !loads(page, [&] { main->show_kind(kind); })) return nullptr;
  return page;
}

}  // namespace orvel::testing
