#pragma once
// The dialog of this PC's database encryption: turning it on, changing its password, turning it
// off, through the local facilities of this process (db_crypto.h), never through a server.

#include <functional>

class QWidget;

namespace orvel::client {

// Opens the dialog over parent (modal). own_server: the client talks to this PC's own server,
// whose database this is; otherwise the dialog is titled "本机数据库加密" and says that it acts
// on this PC's database, not on the server's. changed runs after a change has been made.
void open_encryption_dialog(QWidget* parent, bool own_server, std::function<void()> changed);

}  // namespace orvel::client
