/*
 * Wraps the backup and clear-database routes. Each call sends the password in its JSON or form
 * body, and passes a longer time-out for the slow operations.
 */
#include "client/core/calls/backups.h"

#include <QUrl>

#include "client/core/api.h"

namespace orvel::client {

namespace {

constexpr int kBackupSeconds = 180;
constexpr int kRestoreSeconds = 300;

// A backup name as one segment of a path.
std::string path_part(const std::string& name) {
  return QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString();
}

}  // namespace

RecordPage list_backups(const Params& query) {
  return get_record_page("/api/backups", query);
}

Json create_backup(const std::string& password) {
  return api().post("/api/backups", Json{{"password", password}}, kBackupSeconds);
}

Json run_auto_backup(const std::string& password) {
  return api().post("/api/backups/auto", Json{{"password", password}}, kBackupSeconds);
}

std::string download_backup(const std::string& name, const std::atomic<bool>* cancelled) {
  // Downloads wait up to the restore limit of 300 s and can be given up through cancelled.
  return api().get_bytes("/api/backups/" + path_part(name), {}, cancelled, kRestoreSeconds);
}

// Sent as the form field "password" with the file part "file", under post_multipart's fixed 120 s.
Json upload_backup(const std::string& path, const std::string& password) {
  return api().post_multipart("/api/backups/upload", Json{{"password", password}}, path);
}

Json restore_backup(const std::string& name, const std::string& password, bool backup_first) {
  // The confirm_text is a fixed sentence sent with every restore; backup_first is passed through
  // as given.
  return api().post(
      "/api/backups/" + path_part(name) + "/restore",
      Json{{"confirm_text", "恢复备份"}, {"backup_first", backup_first}, {"password", password}},
      kRestoreSeconds);
}

Json clear_database(const std::string& password, bool backup_first) {
  // Uses its own fixed confirm_text and the same 300 s limit as a restore.
  return api().post(
      "/api/security/clear-database",
      Json{{"confirm_text", "清空数据库"}, {"backup_first", backup_first}, {"password", password}},
      kRestoreSeconds);
}

}  // namespace orvel::client
