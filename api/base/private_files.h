#pragma once
// The data directory holds the database, and the database holds the token-signing secret:
// another local account that could read it could sign itself an administrator's token. So the
// folders the server keeps there are for the owner only (0700) and so is every file in them
// (0600).

#include <filesystem>

namespace orvel {

// Creates the folder (and its parents) when missing and makes it the owner's only.
void make_private_dir(const std::filesystem::path& dir);

// Makes the folder, every folder below it and every file in them the owner's only, where they
// are open to others: what an older version left readable is tightened at start. Failures
// (a file of another owner, a vanished file) are skipped.
void tighten_private_tree(const std::filesystem::path& dir);

// Makes one file the owner's only where it is open to others.
void tighten_private_file(const std::filesystem::path& file);

// A new folder in the system's temporary folder that only this user may enter, removed with
// everything in it when the object goes. Throws std::runtime_error when it cannot be made.
class TempFolder {
 public:
  // In parent, the system's temporary folder unless given (a folder on the disk the work is for).
  explicit TempFolder(const char* prefix = "orvel", const std::filesystem::path& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Creates an empty file for the owner only when none exists, so that whatever is written into
// it later (SQLite gives its journals the database's mode) stays private.
void create_private_file(const std::filesystem::path& file);

}  // namespace orvel
