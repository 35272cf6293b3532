// host_probe: a stand-in for the desktop process, for the host tests. Runs the steps given on
// the command line against the in-process server and prints one line per step, then exits
// normally, so that the seal at process exit runs as it does for the real program.
//
//   start         start_local_api(): "start ok {url}" or "start error {message}"
//   health        GET /api/health: "health {status}"
//   rename NAME   logs in as admin and sets the village name: "rename {status}"
//   village       GET /api/org: "village {name}"
//   enable PW, unlock PW, disable PW
//                 the database operation: "{step} ok" or "{step} error {message}"
//   env NAME      "env {NAME}={value}"
//   thread        "thread yes" when a thread named orvel-local-api runs, else "thread no"
//   hold          keeps a connection to the work file open until exit, so that the server's
//                 commits stay in the write-ahead journal

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "db/sqlite_connection.h"
#include "host/local_host.h"
#include "storage/db_crypto.h"

namespace {

using Json = nlohmann::json;

// The connection of the "hold" step, never closed.
orvel::db::Connection* g_held_connection = nullptr;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

httplib::Client client() {
  httplib::Client c("127.0.0.1", orvel::host::local_api_port());
  c.set_read_timeout(10);
  return c;
}

int threads_named(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) ++n;
  }
  return n;
}

template <typename Fn>
void run_crypto_step(const std::string& step, Fn fn) {
  try {
    fn();
    say(step + " ok");
  } catch (const std::exception& e) {
    say(step + " error " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    auto argument = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (step == "start") {
      try {
        say("start ok " + orvel::host::start_local_api());
      } catch (const std::exception& e) {
        say(std::string("start error ") + e.what());
      }
    } else if (step == "health") {
      auto res = client().Get("/api/health");
      say("health " + std::to_string(res ? res->status : 0));
    } else if (step == "rename") {
      std::string name = argument();
      auto c = client();
      Json login = {{"username", "admin"},
                    {"password", orvel::env_or_empty("ORVEL_ADMIN_INITIAL_PASSWORD")}};
      auto res = c.Post("/api/login", login.dump(), "application/json");
      std::string token = res && res->status == 200 ? Json::parse(res->body)["token"] : "";
      httplib::Headers auth = {{"Authorization", "Bearer " + token}};
      res = c.Put("/api/org", auth, Json{{"village_name", name}}.dump(), "application/json");
      say("rename " + std::to_string(res ? res->status : 0));
    } else if (step == "village") {
      auto res = client().Get("/api/org");
      say("village " + (res && res->status == 200
                            ? Json::parse(res->body)["village_name"].get<std::string>()
                            : "?"));
    } else if (step == "enable") {
      std::string password = argument();
      run_crypto_step(step, [&] { orvel::db_crypto::enable_encryption(password, false); });
    } else if (step == "unlock") {
      std::string password = argument();
      run_crypto_step(step, [&] { orvel::db_crypto::unlock_database(password, false); });
    } else if (step == "disable") {
      std::string password = argument();
      run_crypto_step(step, [&] { orvel::db_crypto::disable_encryption(password); });
    } else if (step == "env") {
      std::string name = argument();
      say("env " + name + "=" + orvel::env_or_empty(name.c_str()));
    } else if (step == "thread") {
      say(threads_named("orvel-local-api") > 0 ? "thread yes" : "thread no");
    } else if (step == "hold") {
      // Never closed: the process ends with it open, as with a request still connected.
      g_held_connection = orvel::db::connect_sqlite(orvel::default_db_path().string()).release();
      g_held_connection->query("SELECT 1");
      say("hold ok");
    } else {
      std::cerr << "unknown step " << step << "\n";
      return 2;
    }
  }
  return 0;
}
