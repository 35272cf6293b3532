#pragma once
// A logout or shutdown ends the program with SIGTERM or SIGHUP, Ctrl+C with SIGINT. Killed by
// the signal, the process would skip its exit handlers and leave an encrypted database's plain
// work file on disk; instead these signals end the event loop as closing the window does, and
// the seal at exit runs.

#include <QCoreApplication>

namespace orvel::client {

// Makes SIGTERM, SIGHUP and SIGINT quit the application's event loop. Call once, after the
// application object exists.
void quit_on_ending_signals(QCoreApplication& app);

}  // namespace orvel::client
