#pragma once
// Whole-file reads and crash-safe replacement of a file. The encrypted database, its plain work
// copy and the small state files are replaced this way so that neither a crash nor a full disk
// can leave a half-written file where a good one stood.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

// The whole file. Throws std::runtime_error "无法读取文件：{path}" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A replacement of path written piece by piece: the bytes go to "<path>.tmp" beside it (mode
// 0600); commit() flushes them to disk, renames the file over the target and flushes the
// folder. Left without commit() (an error on the way), the temporary file is removed and the
// target stays as it was. Failures throw std::runtime_error "无法写入文件：{path}（{reason}）".
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view bytes);
  void commit();

 private:
  [[noreturn]] void fail(int err);

  std::filesystem::path path_;
  std::filesystem::path tmp_;
  int fd_ = -1;
};

// Replaces path with bytes through an AtomicFileWriter: afterwards the target holds either its
// old content or the new one, whatever happened.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Makes the folder's entries (renames, removals) durable. Failures are ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace orvel
