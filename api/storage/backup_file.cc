/*
 * Writes a backup by zipping a JSON file into a sibling ".zip", encrypting that archive into the
 * target and deleting it. Reading runs in three steps, in order: backup_archive yields a plain ZIP
 * path (decrypted into the work folder or the file itself), open_backup_document opens the largest
 * ".json" entry as a stream capped at the unpacked limit, and read_backup_document parses that
 * stream with a SAX handler. The handler records table summaries and forwards each row to a
 * callback, so a whole document is never built in memory. The ZipDocument owns the archive handle,
 * keeping the entry readable for as long as its stream is used.
 */
#include "storage/backup_file.h"

#include <zip.h>

#include <array>
#include <optional>

#include "base/text.h"
#include "crypto/container.h"
#include "storage/backup_crypto.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

// Every read failure in this file funnels through here, so the user sees one prefixed message.
// Being noreturn lets callbacks such as parse_error end without a return value.
[[noreturn]] void unreadable(const std::string& why) {
  throw BackupReadError("无法读取备份：" + why);
}

// zip_discard abandons pending changes, so a handle dropped on an error path writes nothing.
// write_backup_file therefore calls zip_close itself and then releases the handle.
struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

ZipHandle open_zip(const fs::path& path, int flags) {
  int error = 0;
  ZipHandle zip(zip_open(path.c_str(), flags, &error));
  if (!zip) unreadable("不是有效的 ZIP 文件");
  return zip;
}

// The document entry of an archive, read through as a stream within the bound.
class ZipDocument : public BackupDocumentStream, private std::streambuf {
 public:
  // stream_ is built on this buffer before file_ is opened, which is harmless because no read
  // happens until stream() is used. zip_ is declared first, so the archive outlives the entry
  // handle; the destructor body closes file_ before the members are torn down.
  ZipDocument(ZipHandle zip, zip_uint64_t index, uint64_t most)
      : zip_(std::move(zip)), most_(most), stream_(this) {
    file_ = zip_fopen_index(zip_.get(), index, 0);
    if (!file_) unreadable("ZIP 数据损坏");
  }
  ~ZipDocument() override {
    if (file_) zip_fclose(file_);
  }
  std::istream& stream() override { return stream_; }

 private:
  // Each call refills up to 64 KiB and returns the first byte without consuming it, as a streambuf
  // must. The running total is checked against the actual unpacked bytes rather than the size the
  // archive declares. With a 1 GiB cap, the chunk that pushes read_ past 2^30 throws, even if the
  // entry claimed to be small.
  int_type underflow() override {
    zip_int64_t got = zip_fread(file_, buffer_.data(), buffer_.size());
    if (got < 0) unreadable("ZIP 数据损坏");
    if (got == 0) return traits_type::eof();
    read_ += static_cast<uint64_t>(got);
    if (read_ > most_) unreadable("备份数据解压后超过 1 GB");
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
  }

  ZipHandle zip_;
  zip_file_t* file_ = nullptr;
  uint64_t most_ = 0, read_ = 0;
  std::array<char, 65536> buffer_{};
  std::istream stream_;
};

// The SAX events of a document, turned into its tables and rows. Depths: 1 the document,
// 2 "tables", 3 a table's list (or error object), 4 a row.
class DocumentReader : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentReader(const BackupRowSink& each_row) : each_row_(each_row) {}
  BackupDocument document;

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return value(nullptr); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
    unreadable("JSON 格式错误（第 " + std::to_string(at) + " 字节附近）");
  }

 private:
  // The table whose list is being read.
  BackupTable* rows_table() {
    // table_ is reset when a rows list closes, so between tables no row can be attributed to a
    // stale table.
    if (!table_) return nullptr;
    BackupTable& table = document.tables[*table_];
    return table.kind == BackupTable::Kind::rows ? &table : nullptr;
  }
  bool in_rows() { return depth_ == 3 && rows_table(); }

  // Scalars are placed by depth. At depth 1 only a string "exported_at" is kept. At depth 2 inside
  // "tables", a scalar table becomes Kind::other with 0 rows. At depth 3 in a rows list, the
  // scalar itself is emitted as a row. At depth 4 it becomes a column of the current row, and a
  // repeated key overwrites the earlier value.
  bool value(Json v) {
    if (skipping_) return true;
    if (depth_ == 1 && key_ == "exported_at" && v.is_string()) {
      document.exported_at = v.get<std::string>();
    } else if (depth_ == 2 && document.has_tables && top_key_ == "tables") {
      document.tables.push_back({key_, BackupTable::Kind::other, 0});
    } else if (in_rows()) {
      emit(std::move(v));
    } else if (depth_ == 4 && rows_table()) {
      row_[key_] = std::move(v);
    }
    return true;
  }

  // skipping_ counts how deep the parser is inside a value that is being ignored. Nested
  // containers raise it and closes lower it, so the outer value's own close brings it back to 0. A
  // root that is an array is skipped whole, and so is any depth-2 value other than a "tables"
  // object.
  bool open(bool object) {
    ++depth_;
    if (skipping_) {
      ++skipping_;
      return true;
    }
    if (depth_ == 1) {
      if (!object) skipping_ = 1;
      return true;
    }
    if (depth_ == 2) {
      top_key_ = key_;
      if (key_ == "tables" && object) {
        document.has_tables = true;
      } else {
        skipping_ = 1;
      }
      return true;
    }
    // A list is a table of rows; an object (the {"error": ...} form) is recorded as Kind::error
    // and its contents are skipped.
    if (depth_ == 3 && top_key_ == "tables") {
      document.tables.push_back(
          {key_, object ? BackupTable::Kind::error : BackupTable::Kind::rows, 0});
      table_ = document.tables.size() - 1;
      if (object) skipping_ = 1;
      return true;
    }
    bool among_rows = depth_ == 4 && rows_table();
    if (among_rows && object) {
      row_ = Json::object();
      return true;
    }
    // A value inside a row is read over; a list among the rows is no row of columns.
    skipping_ = 1;
    if (among_rows) emit(Json::array());
    return true;
  }

  // A row is emitted only at its closing brace, so the sink always receives complete rows.
  // Resetting row_ keeps the next row from inheriting columns.
  bool close() {
    if (skipping_) {
      --skipping_;
    } else if (depth_ == 4 && rows_table()) {
      emit(std::move(row_));
      row_ = Json();
    } else if (depth_ == 3) {
      table_.reset();
    }
    --depth_;
    return true;
  }

  // The row count rises even when no sink is given, so a reader used only for its summary still
  // counts rows.
  void emit(Json row) {
    BackupTable& table = document.tables[*table_];
    ++table.rows;
    if (each_row_) each_row_(table.name, std::move(row));
  }

  // This is held by reference, so the reader must not outlive the sink; read_backup_document keeps
  // both within one call.
  const BackupRowSink& each_row_;
  int depth_ = 0;
  int skipping_ = 0;  // depth inside a value that is read over
  std::string key_, top_key_;
  std::optional<size_t> table_;
  Json row_;
};

}  // namespace

void write_backup_file(const fs::path& json_file, const std::string& entry_name,
                       const fs::path& target, std::string_view password) {
  // The temporary archive is named by appending to the JSON path, for example "export.json"
  // becomes "export.json.zip", beside it.
  fs::path archive = json_file;
  archive += ".zip";
  {
    int error = 0;
    ZipHandle zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) throw std::runtime_error("无法创建备份压缩包");
    zip_source_t* source = zip_source_file(zip.get(), json_file.c_str(), 0, 0);
    if (!source) throw std::runtime_error("无法读取备份数据");
    zip_int64_t index = zip_file_add(zip.get(), entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // libzip takes ownership of the source only when the add succeeds, so on failure it must be
      // freed here.
      zip_source_free(source);
      throw std::runtime_error("无法创建备份压缩包");
    }
    // The fastest deflate: a county's document is hundreds of megabytes of indented JSON, and
    // the stronger levels take several times as long for a tenth less.
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    // zip_close writes and frees the archive. Only after it succeeds is the handle released, so a
    // failed close is still discarded by ZipCloser.
    if (zip_close(zip.get()) != 0) throw std::runtime_error("无法写入备份压缩包");
    zip.release();
  }
  backup_crypto::encrypt_backup_file(archive, target, password);
  // A temporary archive that cannot be removed does not fail a backup that is already encrypted
  // into place.
  std::error_code ignored;
  fs::remove(archive, ignored);
}

fs::path backup_archive(const fs::path& path, std::string_view password, const fs::path& work_dir) {
  // A file is treated as encrypted either by its container check or by the ".obak" extension in
  // any case. Every other file is returned unchanged as a plain archive.
  if (!backup_crypto::is_encrypted_backup(path) &&
      !ends_with_ci(path.filename().string(), ".obak")) {
    return path;
  }
  // The fixed name means each call overwrites the previous decryption in that work folder.
  fs::path archive = work_dir / "backup.zip";
  try {
    backup_crypto::decrypt_backup_file(path, archive, password);
  } catch (const CryptoError& e) {
    throw BackupReadError(e.what());
  } catch (const std::exception& e) {
    unreadable(e.what());
  }
  return archive;
}

std::unique_ptr<BackupDocumentStream> open_backup_document(const fs::path& archive,
                                                           const BackupLimits& limits) {
  ZipHandle zip = open_zip(archive, ZIP_RDONLY);
  zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
  if (entries < 0 || static_cast<size_t>(entries) > limits.max_entries) {
    unreadable("压缩包内文件过多");
  }
  std::optional<zip_uint64_t> best;
  zip_uint64_t best_size = 0;
  // The entry count was capped above, so this scan is bounded. Entries whose stat fails or has no
  // name are ignored.
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(entries); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) continue;
    if (!ends_with_ci(stat.name, ".json")) continue;
    // An entry without a known size counts as 0. Because the comparison is strict, of equal sizes
    // the first entry wins.
    zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (!best || size > best_size) {
      best = i;
      best_size = size;
    }
  }
  if (!best) throw BackupReadError("备份包内没有 JSON 数据");
  // This checks only the declared size; ZipDocument enforces the same limit on the bytes actually
  // read.
  if (best_size > limits.max_document) unreadable("备份数据解压后超过 1 GB");
  return std::make_unique<ZipDocument>(std::move(zip), *best, limits.max_document);
}

BackupDocument read_backup_document(std::istream& in, const BackupRowSink& each_row) {
  DocumentReader reader(each_row);
  try {
    // A syntax error reaches parse_error, which throws BackupReadError directly. This catch
    // handles the parser's own exceptions, and anything the row sink throws passes through.
    Json::sax_parse(in, &reader);
  } catch (const Json::exception& e) {
    unreadable(e.what());
  }
  return std::move(reader.document);
}

}  // namespace orvel
