#pragma once
// The top-level window App: it shows the login screen or the main page, one at a time.

#include <QPointer>
#include <QWidget>

#include "base/json.h"

class QVBoxLayout;

namespace orvel::client {

class App : public QWidget {
 public:
  App();

  // Replaces whatever is shown by the login screen.
  void show_login();

  // Replaces the login screen by "正在进入…" and, at the next turn of the event loop, by the
  // main page for user (the login answer's user record with must_change_password and org added);
  // the window is maximised again.
  void show_main(const Json& user);

  // Starts a new instance of this executable in its own folder and closes this window 200 ms
  // later; when the start fails, says so ("重启失败") and keeps running.
  void restart_app();

 private:
  void replace_page(QWidget* page);

  QVBoxLayout* layout_;
  QPointer<QWidget> page_;
};

}  // namespace orvel::client
