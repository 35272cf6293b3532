#pragma once
// The API server inside the desktop process. start_local_api prepares the standalone
// environment and the data directory, unlocks an encrypted database, creates the database on
// first start, serves the API on a thread of its own (listening on all interfaces so phones
// and other PCs of the office can reach it) and waits until it answers. The database is sealed
// when the process exits. Progress goes to local_api.log in the data directory.

#include <filesystem>
#include <string>

namespace orvel::host {

constexpr int kDefaultLocalPort = 18765;

// The exact text of the error start_local_api raises when the database is encrypted and no
// remembered password opens it: the caller asks for the password, unlocks and starts again.
inline constexpr const char* kDbLocked = "DB_LOCKED";

// Starts the server once and returns the loopback base URL, "http://127.0.0.1:{port}"; later
// calls return it at once. Throws std::runtime_error: kDbLocked, "初始化数据库失败：{error}"
// (the host is not started then, so a later call prepares again), "本地服务启动失败：{error}"
// when the server thread fails during the wait, "本地服务启动超时：{error}" when no health
// answer comes within wait_seconds.
std::string start_local_api(int wait_seconds = 20);

// ORVEL_LOCAL_PORT, else 18765.
int local_api_port();
// ORVEL_BIND_HOST, else (also when blank) 0.0.0.0.
std::string bind_host();
std::string loopback_api_url();

// The data directory (乡簿系统/data under LOCALAPPDATA, APPDATA or home), created when missing.
std::filesystem::path data_dir();

// ORVEL_STANDALONE is 1/true/yes, or ORVEL_DB_MODE is sqlite/standalone/local, or a
// standalone.mode marker lies in the installation folder or beside the executable.
bool is_standalone();

}  // namespace orvel::host
