#include "base/initial_password.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"
#include "base/private_files.h"
#include "base/random.h"
#include "base/text.h"

namespace orvel {

std::filesystem::path initial_password_file() {
  // Beside a standalone database (the data directory unless ORVEL_SQLITE_PATH points elsewhere),
  // so a database made for a test or a demo elsewhere never leaves its password in the office's
  // data directory.
  std::string mode = to_lower_ascii(trim(env_or_empty("ORVEL_DB_MODE")));
  bool standalone = mode == "sqlite" || mode == "standalone" || mode == "local";
  auto folder = standalone ? default_db_path().parent_path() : default_data_dir();
  if (folder.empty()) folder = ".";
  return folder / "initial_admin_password.txt";
}

std::optional<std::string> initial_admin_password(const Config& config) {
  if (config.admin_initial_password) return config.admin_initial_password;
  std::ifstream in(initial_password_file());
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::string password = trim(text.str());
  if (password.empty()) return std::nullopt;
  return password;
}

std::string ensure_initial_admin_password(const Config& config) {
  if (auto existing = initial_admin_password(config)) return *existing;
  // 12 characters from an alphabet without look-alikes, easy to type from the file.
  static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string random = random_bytes(12);
  std::string password;
  for (unsigned char c : random) password += kAlphabet[c % (sizeof kAlphabet - 1)];

  auto path = initial_password_file();
  make_private_dir(path.parent_path());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("无法写入初始管理员密码文件：" + path_text(path));
  std::string content = password + "\n";
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::fchmod(fd, 0600);
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok) throw std::runtime_error("无法写入初始管理员密码文件：" + path_text(path));
  spdlog::info("initial administrator password written to {}", path_text(path));
  return password;
}

void forget_generated_initial_password() {
  std::error_code ec;
  std::filesystem::remove(initial_password_file(), ec);
}

}  // namespace orvel
