#pragma once
// A backup file: a backup container (backup_crypto.h) whose plain bytes are a ZIP archive with
// one JSON entry, the document; backups of older versions are that ZIP archive alone. The
// document is
//   {"exported_at": "YYYY-MM-DD HH:MM:SS", "tables": {"name": [ {column: value, ...}, ... ], ...}}
// where a table that could not be read holds {"error": text} instead of its rows. Files are
// written and read a piece at a time: a county's backup never sits in memory whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orvel {

// Why a backup cannot be read, in the user's words. Container refusals (wrong password, not a
// backup) keep their own text; anything else reads "无法读取备份：{reason}".
struct BackupReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BackupLimits {
  size_t max_entries = 1000;             // files in the archive
  uint64_t max_document = uint64_t{1} << 30;  // the JSON entry unpacked
};

// Zips the document in json_file as entry_name and writes the encrypted backup to target
// (replaced atomically). The password is checked as backup_crypto does.
void write_backup_file(const std::filesystem::path& json_file, const std::string& entry_name,
                       const std::filesystem::path& target, std::string_view password);

// The ZIP archive of the backup at path: an encrypted backup (the magic, or the extension
// .obak) decrypted with the password into work_dir, or the file itself for a plain one.
// Throws BackupReadError.
std::filesystem::path backup_archive(const std::filesystem::path& path, std::string_view password,
                                     const std::filesystem::path& work_dir);

// The document of a backup's archive, opened for reading: the largest entry whose name ends in
// ".json" (any case). Throws BackupReadError; "备份包内没有 JSON 数据" when the archive holds no
// such entry.
class BackupDocumentStream {
 public:
  virtual ~BackupDocumentStream() = default;
  virtual std::istream& stream() = 0;
};
std::unique_ptr<BackupDocumentStream> open_backup_document(const std::filesystem::path& archive,
                                                           const BackupLimits& limits = {});

// What the document holds, table by table in its order.
struct BackupTable {
  enum class Kind { rows, error, other };  // a list of rows, {"error": ...}, anything else
  std::string name;
  Kind kind = Kind::other;
  int64_t rows = 0;
};
struct BackupDocument {
  std::string exported_at;  // empty when absent
  bool has_tables = false;  // "tables" is an object
  std::vector<BackupTable> tables;
};

// Reads the document, handing each row of a list of rows to each_row (table, row: an object of
// column → scalar, or whatever else the list holds) as it is read. Throws BackupReadError on a
// document that is no JSON, or what each_row throws.
using BackupRowSink = std::function<void(const std::string& table, Json&& row)>;
BackupDocument read_backup_document(std::istream& in, const BackupRowSink& each_row = {});

}  // namespace orvel
