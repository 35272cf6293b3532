#pragma once
// The village page of the system menu: the village's name, code, office position and
// introduction (GET and PUT /api/org), with a preview of the title they give. A save makes the
// sidebar and the window title follow at once.

#include <QWidget>
#include <string>

#include "base/json.h"
#include "client/gui/main_window/page_registry.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orvel::client {

class MainPage;

class VillagePage : public QWidget {
  Q_OBJECT

 public:
  explicit VillagePage(MainPage& main);

  // Reads the organisation record on a worker and fills the fields; a failure shows "错误".
  void load();

  // Checks the fields and saves them on a worker; a refusal or failure keeps what was typed.
  void save();

 signals:
  // A load (or save) has been shown (ok) or has failed.
  void load_finished(bool ok);
  void save_finished(bool ok);

 private:
  void show_org(const Json& org);

  MainPage& main_;
  QLineEdit* name_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* lat_ = nullptr;
  QLineEdit* lng_ = nullptr;
  QPlainTextEdit* intro_ = nullptr;
  QLabel* preview_ = nullptr;
};

// Page registry builder of "village".
Page build_village_page(MainPage& main, const std::string& kind);

}  // namespace orvel::client
