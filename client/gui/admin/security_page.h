#pragma once
// The security page of the system menu: the status line of the server's security settings,
// the server's backup files a page at a time, and the actions on them (backup now, automatic
// check, download, upload, restore), the clearing of the database, the rotation of the
// token-signing key, the own password and this PC's database encryption.

#include <QWidget>
#include <optional>
#include <string>

#include "base/json.h"
#include "client/gui/main_window/page_registry.h"

class QLabel;

namespace orvel::client {

class ListPage;
class MainPage;

class SecurityPage : public QWidget {
  Q_OBJECT

 public:
  explicit SecurityPage(MainPage& main);

  MainPage& main() const { return main_; }

  // Reads the security status and (for this PC's own server) the local encryption status on a
  // worker and shows them, and loads the current page of backups; a failure shows "错误".
  void load();

  // The list of backup files, and the one selected (nothing when none is).
  ListPage* backups() const { return backups_; }
  std::optional<Json> selected_backup() const;

  // Whether the server is this PC's own: the encryption button then acts on the database the
  // status line describes; for another PC's server it is this PC's own, and says so.
  bool own_server() const { return own_server_; }

 signals:
  // A load of the status and the backups has been shown (ok) or has failed.
  void load_finished(bool ok);

 private:
  QWidget* build_toolbar();
  QWidget* build_footer();
  void show_status();
  void part_loaded(unsigned generation, bool ok);
  void rotate_key();

  MainPage& main_;
  bool own_server_ = true;
  QLabel* status_ = nullptr;
  ListPage* backups_ = nullptr;
  Json status_json_;
  std::optional<bool> local_encryption_;
  unsigned generation_ = 0;
  int parts_pending_ = 0;  // of the latest load: the status, the backups
  bool parts_ok_ = true;
};

// Page registry builder of "security".
Page build_security_page(MainPage& main, const std::string& kind);

}  // namespace orvel::client
