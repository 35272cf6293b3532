/*
 * Creates owner-only folders and files and tightens existing ones. Every permission change goes
 * through restrict, which leaves symbolic links alone and ignores errors.
 */
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvel {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kOthers = fs::perms::group_all | fs::perms::others_all;

void restrict(const fs::path& p, fs::perms wanted) {
  std::error_code ec;
  auto status = fs::symlink_status(p, ec);
  // symlink_status does not follow links, so a link's target is never changed through it.
  if (ec || fs::is_symlink(status)) return;
  // Only entries open to group or others are touched, and then all their bits are replaced: a
  // folder at 0755 becomes 0700, a file at 0644 becomes 0600, and a file at 0400 stays as it is.
  if ((status.permissions() & kOthers) != fs::perms::none) {
    fs::permissions(p, wanted, fs::perm_options::replace, ec);
  }
}

}  // namespace

void make_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Only the last folder is restricted; parents created on the way keep their default mode.
  restrict(dir, fs::perms::owner_all);
}

void tighten_private_tree(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  restrict(dir, fs::perms::owner_all);
  for (auto it =
           fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    restrict(it->path(), it->is_directory(ec) ? fs::perms::owner_all
                                              : fs::perms::owner_read | fs::perms::owner_write);
  }
}

void tighten_private_file(const fs::path& file) {
  restrict(file, fs::perms::owner_read | fs::perms::owner_write);
}

void create_private_file(const fs::path& file) {
  // O_EXCL makes open fail on an existing file, which is then left as it is.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

TempFolder::TempFolder(const char* prefix, const fs::path& parent) {
  fs::path where = parent.empty() ? fs::temp_directory_path() : parent;
  std::string pattern = (where / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp makes the folder 0700.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("无法创建临时文件夹");
  // mkdtemp replaced the X's in the buffer in place, so pattern now names the folder it made.
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace orvel
