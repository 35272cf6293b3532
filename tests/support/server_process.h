#pragma once
// orvel-server as a process of its own, on a free loopback port: for what only separate
// processes show (a kill in the middle of a write, two servers on one database).

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/config.h"

namespace orvel::testing {

class ServerProcess {
 public:
  // Serves database; backups, uploads and the home folder go into dir.
  ServerProcess(const std::filesystem::path& dir, const Config& database);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // 0 when the server did not start listening.
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  void kill_now();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::FILE* output_ = nullptr;
};

}  // namespace orvel::testing
