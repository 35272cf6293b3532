// The desktop executable 乡簿系统: local API server and Qt client in one process.

#include "client/gui/startup/startup.h"

int main(int argc, char** argv) {
  return orvel::client::run_client(argc, argv);
}
