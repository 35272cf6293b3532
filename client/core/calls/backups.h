#pragma once
// Backups on the server (GET and POST /api/backups...) and the clearing of its database. Every
// call blocks until the answer: run it on a worker (worker.h).

#include <atomic>
#include <string>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/calls/record_page.h"

namespace orvel::client {

// One page of the backup files, newest first (name, size in bytes, mtime, encrypted).
RecordPage list_backups(const Params& query);

// A backup now, encrypted with password: the answer (name, size). Waits up to 180 s, as a
// backup of a large database takes a while.
Json create_backup(const std::string& password);

// The backup when it is due, encrypted with password: the answer (skipped and last_backup_at,
// or name). Waits up to 180 s.
Json run_auto_backup(const std::string& password);

// The bytes of the backup file name; given up when cancelled becomes true.
std::string download_backup(const std::string& name, const std::atomic<bool>* cancelled);

// Uploads the backup file at path, checked with password: the answer (name, exported_at,
// table_count).
Json upload_backup(const std::string& path, const std::string& password);

// Replaces the whole database by the backup name (confirm_text "恢复备份"), first backing up
// the current data when backup_first: the answer (msg, restored_from, safety_backup). Waits up
// to 300 s.
Json restore_backup(const std::string& name, const std::string& password, bool backup_first);

// Deletes every business record (confirm_text "清空数据库"), first backing up when
// backup_first: the answer (msg, backup_name). Waits up to 300 s.
Json clear_database(const std::string& password, bool backup_first);

}  // namespace orvel::client
