#pragma once
// The two actions of the security page that replace the data: restoring a backup and clearing
// the database. Each asks for the typed confirmation text the server requires and once more
// before anything is sent, shows progress while the server works, and ends the login when done:
// the data the window showed is gone.

#include <string>

class QWidget;

namespace orvel::client {

class MainPage;

// "恢复所选备份" of the backup file name.
void open_restore_dialog(MainPage& main, QWidget* parent, const std::string& name);

// "清空数据库".
void open_clearing_dialog(MainPage& main, QWidget* parent);

}  // namespace orvel::client
