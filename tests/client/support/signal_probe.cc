// signal_probe PASSWORD: a stand-in for the desktop program's life after the unlock prompt,
// for the start-up tests. Unlocks the encrypted database of the data directory with the
// password, starts the in-process server, prints "ready" and runs an event loop that the
// ending signals quit, as the desktop program's does; then exits normally, so the seal at exit
// runs.

#include <QCoreApplication>
#include <exception>
#include <iostream>

#include "client/gui/startup/ending_signals.h"
#include "host/local_host.h"
#include "storage/db_crypto.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QCoreApplication app(argc, argv);
  orvel::client::quit_on_ending_signals(app);
  try {
    orvel::db_crypto::unlock_database(argv[1], false);
    orvel::host::start_local_api(20);
  } catch (const std::exception& e) {
    std::cout << "error " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  return app.exec();
}
