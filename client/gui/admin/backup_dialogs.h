#pragma once
// The backup actions of the security page that leave the data as it is: a backup now, the
// automatic check, downloading a backup file and uploading one. Each shows progress while the
// server works and its answer when done; a refusal keeps the dialog open with what was typed.

#include <functional>
#include <string>

class QWidget;

namespace orvel::client {

// "立即备份": the dialog "加密备份" asks for the backup password twice (and whether to
// remember it); the server writes an encrypted backup. done runs after a backup was made.
void open_backup_now_dialog(QWidget* parent, std::function<void()> done);

// "自动备份检查": the backup when it is due, with the password remembered on this PC. Never
// sends that password over plain HTTP to another PC. done runs after the server answered.
void run_auto_backup_check(QWidget* parent, std::function<void()> done);

// "下载所选备份": asks where to save the backup file name and downloads it there.
void download_backup_file(QWidget* parent, const std::string& name);

// "上传备份文件": asks for a file and its password, and uploads it. done runs after the upload.
void upload_backup_file(QWidget* parent, std::function<void()> done);

}  // namespace orvel::client
