/*
 * Starts orvel-server as a separate child process and finds the port it listens on. The
 * constructor builds the child's environment from dir and the database Config, then forks and
 * execs the binary with its stdout and stderr both sent into one pipe. It reads that pipe line by
 * line until the listening URL appears and takes the port from it. kill_now and the destructor end
 * the child with SIGKILL and reap it.
 */
#include "support/server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <vector>

#include "support/test_db.h"

namespace orvel::testing {

namespace fs = std::filesystem;

ServerProcess::ServerProcess(const fs::path& dir, const Config& database) {
  // execve replaces the whole environment, so the child sees only these variables; HOME and every
  // path point inside dir.
  std::vector<std::string> env = {
      "ORVEL_ADMIN_INITIAL_PASSWORD=" + std::string(kAdminPassword),
      "ORVEL_BACKUP_DIR=" + (dir / "backups").string(),
      "ORVEL_UPLOAD_DIR=" + (dir / "uploads").string(),
      "ORVEL_BIND_HOST=127.0.0.1",
      "ORVEL_CONFIG_FILE=" + (dir / "none.conf").string(),
      "HOME=" + dir.string(),
  };
  if (database.standalone) {
    env.push_back("ORVEL_DB_MODE=sqlite");
    env.push_back("ORVEL_SQLITE_PATH=" + database.sqlite_path.string());
  } else {
    const MysqlConfig& m = database.mysql;
    env.insert(env.end(), {"ORVEL_DB_MODE=mysql", "ORVEL_DB_HOST=" + m.host,
                           "ORVEL_DB_PORT=" + std::to_string(m.port), "ORVEL_DB_USER=" + m.user,
                           "ORVEL_DB_NAME=" + m.database, "ORVEL_DB_PASSWORD=" + m.password});
    if (!m.unix_socket.empty()) env.push_back("ORVEL_DB_SOCKET=" + m.unix_socket);
  }
  // The pointers point into env and the local strings below, which stay alive in this scope until
  // execve copies them.
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The server is started with port 0; the port it really binds is learned from its output below.
  std::string binary = ORVEL_SERVER_BINARY, port_arg = "--port", zero = "0";
  argv = {binary.data(), port_arg.data(), zero.data(), nullptr};
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  // In the child: _exit(127) runs only when execve fails, and skips the parent's destructors.
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's write end closed, fgets hits end of file once the child exits without
  // printing the URL, and port_ stays 0.
  close(out[1]);
  output_ = fdopen(out[0], "r");
  // The server says its port once it listens.
  std::regex listening(R"(http://127\.0\.0\.1:(\d+))");
  char line[4096];
  while (std::fgets(line, sizeof line, output_)) {
    std::cmatch m;
    if (std::regex_search(line, m, listening)) {
      port_ = std::stoi(m[1].str());
      break;
    }
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) kill_now();
  if (output_) std::fclose(output_);
}

void ServerProcess::kill_now() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Set to -1 so the destructor does not kill again.
  pid_ = -1;
}

}  // namespace orvel::testing
