// Encrypted backups of the whole database: the list, a backup now or when due, download,
// upload and restore. A backup is one moment of the data (read in one read transaction), is
// never written over another, and a restore is all or nothing.

#include <algorithm>
#include <fstream>

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/private_files.h"
#include "base/random.h"
#include "base/text.h"
#include "crypto/container.h"
#include "db/schema_steps.h"
#include "db/settings.h"
#include "db/table_versions.h"
#include "features/foundation/backup_dump.h"
#include "features/foundation/backup_files.h"
#include "features/modules.h"
#include "http/uploads.h"
#include "http/validation.h"
#include "storage/backup_crypto.h"
#include "storage/backup_file.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

// 200 × 2^20 bytes, the limit the upload message gives as 200MB.
constexpr size_t kMaxUpload = 209715200;
// The form around the uploaded file fits in the extra mebibyte.
constexpr size_t kMaxUploadBody = kMaxUpload + (size_t{1} << 20);

// Backups a page at a time, newest first; an office making one a day soon has hundreds.
Model backup_list_query() {
  return paging(50, 200);
}

// Create and auto backup require at least 6 characters; write_backup checks the trimmed password
// again.
const Model kPasswordBody = {text("password").required().min_len(6)};
const Model kUploadForm = {text("password").required()};
// backup_first defaults to true, so a restore takes a safety backup unless the client turns it
// off.
const Model kRestoreBody = {
    text("confirm_text").def(""),
    boolean("backup_first").def(true),
    text("password").required().min_len(6),
};

Response list_backups(RequestContext& ctx);
Response create_backup(RequestContext& ctx);
Response auto_backup(RequestContext& ctx);
Response download_backup(RequestContext& ctx);
Response upload_backup(RequestContext& ctx);
Response restore_backup(RequestContext& ctx);

}  // namespace

const RouteModule& backup_routes() {
  static const RouteModule module{
      "backups",
      {
          {"GET", "/api/backups", Access::kAdmin, list_backups},
          {"POST", "/api/backups", Access::kAdmin, create_backup},
          {"POST", "/api/backups/auto", Access::kAdmin, auto_backup},
          {"POST", "/api/backups/upload", Access::kAdmin, upload_backup,
           BodyRule{kMaxUploadBody}},
          {"GET", "/api/backups/{name}", Access::kAdmin, download_backup},
          {"POST", "/api/backups/{name}/restore", Access::kAdmin, restore_backup},
      }};
  return module;
}

namespace {

const fs::path& backup_dir(RequestContext& ctx) {
  const fs::path& dir = ctx.facilities().config().backup_dir;
  // The folder is made if missing on every use, so a deleted folder comes back.
  make_private_dir(dir);
  return dir;
}

bool is_backup_name(const std::string& name) {
  // Listing shows only files with the prefix and a .obak or .zip extension, matched without regard
  // to case.
  return name.rfind("orvel_backup_", 0) == 0 && (ends_with_ci(name, ".obak") ||
                                                 ends_with_ci(name, ".zip"));
}

// The file of a backup named in the path: 400 "非法文件名" for a name that could reach
// anything else, 404 "备份不存在" when there is none.
fs::path named_backup(RequestContext& ctx, const std::string& name) {
  // Path separators and ".." are refused, so a name like "../x" gives 400 before any file is
  // touched. The extension is not checked here.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.rfind("orvel_backup_", 0) != 0) {
    fail(400, "非法文件名");
  }
  fs::path file = backup_dir(ctx) / name;
  std::error_code ec;
  // A missing name or a directory both give 404.
  if (!fs::is_regular_file(file, ec)) fail(404, "备份不存在");
  return file;
}

// Moves a finished file into the backup folder as "orvel_backup_{stamp}{tail}{extension}",
// adding "_2", "_3" … when the name is taken. The link never replaces a file, so two backups
// of the same second both stay.
std::string place_in_folder(const fs::path& dir, const fs::path& finished, const std::string& tail,
                            const std::string& extension) {
  std::string stamp = now_local_stamp();
  for (int n = 1; n < 1000; ++n) {
    std::string name = "orvel_backup_" + stamp + tail + (n > 1 ? "_" + std::to_string(n) : "") +
                       extension;
    std::error_code ec;
    // A hard link fails with file_exists where a rename would replace the file, so a backup made
    // in the same second becomes "…_2". The temporary file lies in a folder inside dir, which
    // keeps the link on the same filesystem.
    fs::create_hard_link(finished, dir / name, ec);
    if (!ec) {
      fs::remove(finished, ec);
      return name;
    }
    // Any error other than a taken name aborts; 999 tries in one second also abort.
    if (ec != std::errc::file_exists) {
      throw std::runtime_error("无法写入备份文件：" + ec.message());
    }
  }
  throw std::runtime_error("无法写入备份文件：同一秒内的备份过多");
}

// The archive of a backup file and what it holds, read through once; 400 with the reason when
// it cannot be read or holds no tables.
BackupDocument read_summary(const fs::path& file, const std::string& password, const fs::path& work,
                            fs::path* archive) {
  BackupDocument document;
  try {
    *archive = backup_archive(file, password, work);
    auto stream = open_backup_document(*archive);
    document = read_backup_document(stream->stream());
  } catch (const BackupReadError& e) {
    fail(400, e.what());
  }
  if (!document.has_tables || document.tables.empty()) fail(400, "备份格式无效：缺少 tables");
  return document;
}

// The acting administrator's own row, put back when a restored users table is empty; false when
// the database refuses it.
bool put_back_user(db::Connection& conn, const db::Row& row) {
  // Only columns that the users table still has are copied, so a row read before the restore fits
  // a schema that has changed.
  std::string names, marks;
  db::Params values;
  for (const auto& column : table_columns(conn, "users")) {
    if (!row.has(column)) continue;
    names += (names.empty() ? "`" : ", `") + column + "`";
    marks += marks.empty() ? "%s" : ", %s";
    values.push_back(row[column]);
  }
  try {
    // The savepoint lets a refused insert fail without aborting the request's outer transaction.
    db::in_savepoint(conn, "admin_back", [&] {
      conn.execute("INSERT INTO users (" + names + ") VALUES (" + marks + ")", values);
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Json written_answer(const WrittenBackup& written) {
  return Json{{"ok", true}, {"name", written.name}, {"size", written.size}, {"encrypted", true}};
}

// ---- routes

Response list_backups(RequestContext& ctx) {
  static const Model model = backup_list_query();
  auto query = ctx.query(model);
  const fs::path& dir = backup_dir(ctx);
  struct Item {
    std::string name;
    uintmax_t size;
    fs::file_time_type mtime;
  };
  std::vector<Item> items;
  std::error_code ec;
  // Errors are swallowed through ec: an unreadable folder lists nothing.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (!is_backup_name(name) || !entry.is_regular_file(ec)) continue;
    items.push_back({name, entry.file_size(ec), entry.last_write_time(ec)});
  }
  // Sorted by modification time, newest first, and then paged; total still counts every file.
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.mtime > b.mtime; });
  auto [first, last] = page_range(query, items.size());
  Json out = Json::array();
  for (size_t i = first; i < last; ++i) {
    const Item& item = items[i];
    out.push_back({{"name", item.name},
                   {"size", item.size},
                   {"mtime", local_text(std::chrono::file_clock::to_sys(item.mtime))},
                   {"encrypted", ends_with_ci(item.name, ".obak") ||
                                     backup_crypto::is_encrypted_backup(dir / item.name)}});
  }
  return Json{{"total", items.size()}, {"items", out}, {"dir", dir.string()}};
}

Response create_backup(RequestContext& ctx) {
  auto body = ctx.body(kPasswordBody);
  return written_answer(write_backup(ctx, body.text("password")));
}

// A backup is due when none was made, the time is unreadable, or the interval (at least one
// hour) has passed.
bool backup_due(const std::string& last, int64_t interval_hours) {
  std::tm tm{};
  // Only the exact 19-character "YYYY-MM-DD HH:MM:SS" form is read. tm_isdst = -1 lets mktime
  // decide daylight saving. An interval of 0 is raised to 1 hour, and with 24 hours a last backup
  // made 25 hours ago is due.
  if (last.size() != 19 || !strptime(last.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return true;
  tm.tm_isdst = -1;
  std::time_t then = std::mktime(&tm);
  if (then == -1) return true;
  auto hours = std::max<int64_t>(1, interval_hours);
  return std::difftime(std::time(nullptr), then) >= static_cast<double>(hours) * 3600;
}

Response auto_backup(RequestContext& ctx) {
  auto body = ctx.body(kPasswordBody);
  auto& conn = ctx.db();
  std::string last = trim(get_setting(conn, "last_backup_at").value_or(""));
  // The setting is trimmed and converted through db::to_int; when nothing comes out, for example
  // because the setting is missing, the interval is 24 hours.
  auto interval = db::to_int(db::Value(trim(get_setting(conn, "backup_interval_hours")
                                                .value_or(""))))
                      .value_or(24);
  if (!backup_due(last, interval)) {
    return Json{{"ok", true}, {"skipped", true}, {"last_backup_at", last}};
  }
  Json answer = written_answer(write_backup(ctx, body.text("password")));
  answer["skipped"] = false;
  return answer;
}

Response download_backup(RequestContext& ctx) {
  std::string name = ctx.request().path_params.at("name");
  fs::path file = named_backup(ctx, name);
  std::string bytes;
  try {
    // The whole file is read into memory; a read failure is reported as 404.
    bytes = read_file(file);
  } catch (const std::runtime_error&) {
    fail(404, "备份不存在");
  }
  return Response::bytes(std::move(bytes),
                         ends_with_ci(name, ".obak") ? "application/octet-stream"
                                                     : "application/zip",
                         name);
}

Response upload_backup(RequestContext& ctx) {
  auto form = ctx.form(kUploadForm);
  FilePart file = file_part(ctx.request());
  std::string original(file.name);
  if (!ends_with_ci(original, ".obak") && !ends_with_ci(original, ".zip")) {
    fail(400, "请上传 .obak 加密备份（或旧版 .zip）");
  }
  if (file.content.empty()) fail(400, "文件为空");
  if (file.content.size() > kMaxUpload) fail(400, "备份文件过大（超过 200MB）");
  // An upload counts as encrypted when it is named .obak or its content starts with the encryption
  // magic, so a renamed .zip is stored as .obak.
  bool encrypted = ends_with_ci(original, ".obak") ||
                   file.content.substr(0, backup_crypto::MAGIC.size()) == backup_crypto::MAGIC;
  const fs::path& dir = backup_dir(ctx);
  TempFolder work(".orvel-work", dir);
  fs::path received = work.path() / "upload";
  {
    std::ofstream out(received, std::ios::binary);
    out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
    if (!out.flush()) fail(400, "无法保存上传的备份（磁盘已满？）");
  }
  // The file is placed before it is read because read_summary reads it from the backup folder;
  // "_upload" marks it in the name.
  std::string name = place_in_folder(dir, received, "_upload", encrypted ? ".obak" : ".zip");
  BackupDocument document;
  try {
    fs::path archive;
    document = read_summary(dir / name, form.text("password"), work.path(), &archive);
  } catch (...) {
    std::error_code ignored;
    fs::remove(dir / name, ignored);
    throw;
  }
  std::error_code ec;
  auto size = fs::file_size(dir / name, ec);
  ctx.log("upload", "backup", std::nullopt, name);
  return Json{{"ok", true},
              {"name", name},
              {"size", ec ? 0 : size},
              {"exported_at", document.exported_at},
              {"table_count", document.tables.size()},
              {"encrypted", encrypted}};
}

Response restore_backup(RequestContext& ctx) {
  auto body = ctx.body(kRestoreBody);
  // The confirmation text is compared after trimming.
  if (trim(body.text("confirm_text")) != "恢复备份") fail(400, "请输入「恢复备份」四字确认");
  std::string name = ctx.request().path_params.at("name");
  fs::path file = named_backup(ctx, name);
  std::string password = body.text("password");
  TempFolder work(".orvel-work", backup_dir(ctx));
  fs::path archive;
  // The file is decrypted and checked before anything changes, so a wrong password fails with the
  // data untouched.
  BackupDocument summary = read_summary(file, password, work.path(), &archive);

  std::optional<std::string> safety;
  if (body.boolean("backup_first")) {
    try {
      // The safety backup uses the same password. An HttpError such as a short password passes
      // through unchanged; any other failure becomes 500 before any table is touched.
      safety = write_backup(ctx, password).name;
    } catch (const HttpError&) {
      throw;
    } catch (const std::exception& e) {
      fail(500, std::string("恢复前备份失败，已中止：") + e.what());
    }
  }
  auto& conn = ctx.db();
  const User& admin = ctx.user();
  // Read before the tables are emptied, so the acting administrator can be put back.
  auto admin_row = conn.query_one("SELECT * FROM users WHERE id=%s", {admin.id});

  // Everything from here is the request's one transaction: any failure rolls it all back.
  ForeignKeysOff keys_off(conn);
  RestoreCounts counts;
  int users_fallback = -1;
  try {
    auto stream = open_backup_document(archive);
    // fail throws, so every error below leaves the request's transaction to roll back.
    counts = restore_document(conn, stream->stream());
  } catch (const BackupReadError& e) {
    fail(400, e.what());
  } catch (const RestoreError& e) {
    fail(400, e.what());
  } catch (const HttpError&) {
    throw;
  } catch (const std::exception& e) {
    fail(500, std::string("恢复失败，数据未改变：") + e.what());
  }
  // Done only when the restored users table is empty. users_fallback is 1 when the row went back,
  // 0 when it was refused, and left out of the answer otherwise.
  if (admin_row && !conn.query_one("SELECT 1 FROM users LIMIT 1")) {
    users_fallback = put_back_user(conn, *admin_row) ? 1 : 0;
  }
  // The backup's signing secret would let whoever made the file sign tokens for this office:
  // a fresh one is drawn instead, and everyone logs in again.
  std::string secret = generate_signing_secret();
  set_setting(conn, "jwt_secret", secret);
  // The change counters are not restored, so they are bumped here to mark every result kept before
  // the restore as stale.
  db::note_every_table_changed(conn);
  const Facilities& facilities = ctx.facilities();
  // The in-memory secret and the schema upgrade change only after a commit; a restore that rolls
  // back keeps the old secret.
  ctx.after_commit([&facilities, secret] {
    facilities.set_secret(secret);
    bring_schema_up_to_date(facilities);
  });
  ctx.log("restore", "backup", std::nullopt, name + ";safety=" + safety.value_or("-"));
  Json answer{{"ok", true},
              {"msg", "已从备份恢复，请重新登录"},
              {"restored_from", name},
              {"safety_backup", safety ? Json(*safety) : Json(nullptr)},
              {"exported_at", summary.exported_at},
              {"wiped", counts.wiped},
              {"restored", counts.restored},
              {"ignored_tables", counts.ignored}};
  if (users_fallback >= 0) answer["users_fallback"] = users_fallback;
  return answer;
}

}  // namespace

void bring_schema_up_to_date(const Facilities& facilities) {
  try {
    // Runs on its own connection from facilities, after the restore has committed.
    auto conn = facilities.db();
    db::upgrade_schema(*conn);
  } catch (const std::exception& e) {
    spdlog::error("数据库结构升级失败：{}", e.what());
  }
}

ForeignKeysOff::ForeignKeysOff(db::Connection& c) : conn(c) {
  if (!conn.is_sqlite()) conn.execute("SET FOREIGN_KEY_CHECKS=0");
}

ForeignKeysOff::~ForeignKeysOff() {
  // Exceptions are swallowed because a destructor must not throw, including during unwinding.
  try {
    if (!conn.is_sqlite()) conn.execute("SET FOREIGN_KEY_CHECKS=1");
  } catch (...) {
  }
}

WrittenBackup write_backup(RequestContext& ctx, const std::string& password) {
  std::string trimmed = trim(password);
  // The trimmed password is counted in UTF-8 characters: "  abc12 " has 5 and gives 400.
  if (utf8_length(trimmed) < 6) fail(400, "备份密码至少 6 位");
  const fs::path& dir = backup_dir(ctx);
  TempFolder work(".orvel-work", dir);
  fs::path document = work.path() / "backup.json";
  {
    // The dump takes its own connection, released by the end of this block before encryption
    // starts, rather than the request's connection.
    auto conn = ctx.facilities().db();
    dump_database(*conn, document);
  }
  std::string stamp = now_local_stamp();
  fs::path finished = work.path() / "backup.obak";
  try {
    // The document inside the archive is named with the same stamp; a CryptoError becomes a 400
    // with its message.
    write_backup_file(document, "orvel_backup_" + stamp + ".json", finished, trimmed);
  } catch (const CryptoError& e) {
    fail(400, e.what());
  }
  // The plain JSON is removed as soon as the encrypted file exists.
  fs::remove(document);
  WrittenBackup written;
  written.name = place_in_folder(dir, finished, "", ".obak");
  std::error_code ec;
  written.size = fs::file_size(dir / written.name, ec);
  set_setting(ctx.db(), "last_backup_at", now_local_text());
  ctx.log("backup", "system", std::nullopt, written.name);
  return written;
}

}  // namespace orvel
