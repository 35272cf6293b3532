#pragma once
// Driving the real client window in tests: the in-process server on a free port, accounts made
// straight in its database, answering modal boxes and dialogs as a user would, logging in
// through the login screen, and screenshots for a person to look at.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QDialog;
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"

namespace orvel::client {
class App;
class ListPage;
class MainPage;
}  // namespace orvel::client

namespace orvel::testing {

// A loopback port nobody listens on right now.
int free_port();

// Starts the desktop process's local server on a free port over this test's data directory
// (once per process) and returns its base URL.
std::string start_test_server();

// The generated initial administrator password (its file exists until it is changed).
std::string initial_admin_password_on_file();

// The local database the test server serves, opened straight (as another office PC would
// write to it), and one statement run on it: the new row's id.
db::ConnectionScope open_local_db();
long long local_insert(const std::string& sql, const db::Params& args = {});

// Creates an account straight in the local database.
void add_local_user(const std::string& username, const std::string& password,
                    const std::string& role, bool reimburse_clerk = false);

// Handles the modal windows that open while a test runs, in order: each step gets the active
// modal window (progress windows are waited out, not handed to a step) and does what a user
// would; a window comes round again once another modal window on top of it has been handled (a
// dialog after its error box). Actions that open further windows must be queued (click_later)
// so that the step returns.
class ModalScript {
 public:
  using Step = std::function<void(QWidget* modal)>;
  ModalScript();
  ~ModalScript();

  void then(Step step);
  // A message box: its title and text are recorded, then button (objectName) is pressed.
  void answer_box(const char* button = "button_ok");
  // A file dialog, open or save: path is typed as a user would (selecting waits for the folder
  // to be read, typing does not) and accepted; the name the dialog proposed goes to proposed.
  void choose_file(const QString& path, QString* proposed = nullptr);
  bool finished() const { return steps_.empty(); }
  // Titles and texts of the boxes answered so far, as "title|text".
  const QStringList& seen() const { return seen_; }

 private:
  void poll();
  QTimer timer_;
  // Each step with the kind of window it is for: a message box step waits for a box, so a
  // dialog still open while its save runs is not taken for the box that follows.
  struct Planned {
    Step step;
    bool boxes_only = false;
  };
  std::deque<Planned> steps_;
  QPointer<QWidget> last_handled_;
  QStringList seen_;
};

// Presses a button once the current event has been handled.
void click_later(QWidget* button);
// Types text into the named line edit inside parent (replacing what it holds), key by key.
void type_into(QWidget* parent, const char* name, const QString& text);

// A child of parent by objectName, of type T; fails the lookup with nullptr.
template <typename T>
T* find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

// A fresh top-level window on the login screen.
std::unique_ptr<client::App> open_app();

// Types name and password on the login screen and presses "进入系统".
void submit_login(client::App& app, const QString& username, const QString& password);

// The main page of a logged-in window, or nullptr.
client::MainPage* main_of(client::App& app);

// Logs in through the login screen and waits for the start page, the window the size of an
// office screen; nullptr when that fails.
std::unique_ptr<client::App> login(const QString& username, const QString& password);

// Runs action and waits until the page has shown a load (or failed one).
bool loads(client::ListPage* page, const std::function<void()>& action);

// Shows kind and waits for its first load; nullptr when that fails.
client::ListPage* open_list(client::MainPage* main, const std::string& kind);

// Presses the named button inside parent with the mouse; false when there is none.
bool click(QWidget* parent, const char* name);

// The text of the named line edit inside parent ("<no field>" when there is none).
QString field_text(QWidget* parent, const char* name);

// Selects the table rows of page, replacing the selection.
void select_rows(client::ListPage* page, const std::vector<int>& rows);

// The modal dialog named name once it is shown (15 s at most), or nullptr.
QDialog* modal_named(const char* name);

// Saves a PNG of widget as name.png in ORVEL_SCREENSHOT_DIR when that is set.
void save_screenshot(QWidget* widget, const QString& name);

}  // namespace orvel::testing
