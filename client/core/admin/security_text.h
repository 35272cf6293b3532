#pragma once
// The texts of the security page: its status line, the backup list's cells, the refusals of its
// backup, restore, clearing and upload dialogs before anything is sent, and the result boxes.
// Passwords are checked as typed, never trimmed.

#include <optional>
#include <string>

#include "base/json.h"

namespace orvel::client {

// "弱密码提醒：…　　JWT已自定义：…　　库加密：…　　上次备份：…　　自动间隔：N 小时" from the
// server's security status. local_encryption is this PC's database encryption when the server
// is this PC's own; for another PC's server nothing of this PC goes into the line.
std::string security_status_line(const Json& status, std::optional<bool> local_encryption);

// A backup's size in KB with one decimal: 1536 bytes → "1.5 KB".
std::string backup_size_text(const Json& size);

// "是" for an encrypted backup, "旧" for an old plain one.
std::string backup_encrypted_text(const Json& encrypted);

// The refusal of the immediate-backup dialog, or "".
std::string backup_password_refusal(const std::string& password, const std::string& confirm);

// The refusal of the restore dialog, or "".
std::string restore_refusal(const std::string& password, const std::string& confirm_text);

// The refusal of the clearing dialog, or "".
std::string clearing_refusal(const std::string& confirm_text, bool backup_first,
                             const std::string& password);

// The refusal of the upload dialog, or "".
std::string upload_refusal(const std::string& password);

// The result boxes: the upload's name, export time and table count; the restore's message,
// source and safety backup; the clearing's message and backup.
std::string upload_done_text(const Json& answer);
std::string restore_done_text(const Json& answer);
std::string clearing_done_text(const Json& answer);

// Why the remembered backup password must not go to the server at base, or "": over plain
// HTTP to another PC it would cross the office network readable by anyone on it.
std::string auto_backup_refusal(const std::string& base);

// The automatic backup's answer: "未到间隔，跳过。上次：{last_backup_at}" when it skipped,
// else "已自动加密备份：{name}".
std::string auto_backup_result_text(const Json& answer);

// The download dialog's default extension for a backup name: ".obak" or ".zip".
std::string backup_extension(const std::string& name);

}  // namespace orvel::client
