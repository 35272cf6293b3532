/*
 * Reads whole files through raw descriptors, and replaces a file by writing a sibling temporary,
 * flushing it, renaming it over the target and flushing the folder. AtomicFileWriter owns the
 * descriptor: write may be called any number of times, then commit once. fail closes and unlinks
 * the temporary before throwing, and the destructor does the same cleanup when commit was never
 * reached.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/paths.h"

namespace orvel {

std::string read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("无法读取文件：" + path_text(path));
  struct stat st {};
  std::string out;
  // The fstat size only presizes the buffer. A failed fstat, or an empty or special file, starts
  // at zero and the loop grows it.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.resize(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  bool ok = true;
  for (;;) {
    // A file that grew since fstat is read to its end all the same.
    if (filled == out.size()) out.resize(out.size() + (1 << 16));
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    // An interrupted read is retried. Any other negative result ends the loop with ok false, so
    // the descriptor is still closed before the throw.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("无法读取文件：" + path_text(path));
  // Drops the unused growth margin. For example, a 10-byte file fills its presized buffer, grows
  // to 65546 bytes for the final zero-length read, and is cut back to 10.
  out.resize(filled);
  return out;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path)
    : path_(std::move(path)), tmp_(path_.string() + ".tmp") {
  // O_TRUNC discards any temporary left behind by an earlier unfinished write.
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  // After commit or fail, fd_ is -1 and nothing is left to clean. Otherwise the uncommitted
  // temporary is closed and removed.
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(tmp_.c_str());
}

void AtomicFileWriter::fail(int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tmp_.c_str());
  throw std::runtime_error("无法写入文件：" + path_text(path_) + "（" + std::strerror(err) + "）");
}

void AtomicFileWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write carries no errno and would loop forever, so it is reported as EIO.
    if (n <= 0) fail(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFileWriter::commit() {
  // The data reaches the disk before the rename, so the target name never points at unwritten
  // content.
  if (::fsync(fd_) != 0) fail(errno);
  int closed = ::close(fd_);
  fd_ = -1;
  // When close fails the rename is skipped, and errno is that of whichever call failed.
  if (closed != 0 || ::rename(tmp_.c_str(), path_.c_str()) != 0) fail(errno);
  // Flushes the directory entry so the rename itself survives a crash.
  sync_folder(path_.parent_path());
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

void sync_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent, which means the current directory.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace orvel
