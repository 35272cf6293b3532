/*
 * Runs the backup dialogs: a manual encrypted backup, the auto-backup check that uses a remembered
 * password, and downloading and uploading backup files. The password checks run on the UI thread
 * before any call is made. The create, auto-backup and upload calls run through run_with_progress.
 * Their success callbacks close the dialog where there is one, show the result from the answer,
 * and then call done when it was given.
 */
#include "client/gui/admin/backup_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <atomic>

#include "client/core/admin/security_text.h"
#include "client/core/api.h"
#include "client/core/calls/backups.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/download.h"
#include "client/gui/message_box.h"
#include "client/gui/progress_window.h"
#include "client/gui/qt_text.h"
#include "client/gui/remember_box.h"
#include "crypto/remembered_secret.h"
#include "storage/backup_crypto.h"

namespace orvel::client {

void open_backup_now_dialog(QWidget* parent, std::function<void()> done) {
  DialogShell* dialog = _dialog_shell(parent, "加密备份", "480x360");
  dialog->setObjectName("backup_dialog");
  dialog->add_text("备份将强制加密保存（.obak）。\n没有密码无法打开，请牢记备份密码。",
                   "backup_intro");
  using Kind = FormField::Kind;
  RecordForm form = dialog->add_form({{"password", "备份密码（至少6位）", Kind::password},
                                      {"confirm", "确认备份密码", Kind::password}});
  // make_remember_box gets one label for when this system can remember the password and another
  // for when it cannot.
  QCheckBox* remember =
      make_remember_box("记住本机（自动备份可用）", "记住本机（本系统暂不支持，自动备份不可用）",
                        "backup_remember", true);
  dialog->body()->addWidget(remember);
  QPushButton* start = dialog->add_primary_button("开始备份", "backup_start");
  QObject::connect(start, &QPushButton::clicked, dialog, [=] {
    Json typed = form.read();
    std::string password = typed["password"].get<std::string>();
    std::string refusal = backup_password_refusal(password, typed["confirm"].get<std::string>());
    if (!refusal.empty()) {
      show_error(dialog, "失败", qs(refusal));
      return;
    }
    // The box is read on the UI thread before the task starts, because widgets must not be touched
    // from the worker.
    bool keep = remember->isChecked();
    run_with_progress(
        dialog, start, "立即备份", "正在生成加密备份，请稍候…", "backup_progress",
        [password, keep] {
          Json answer = create_backup(password);
          // The password is remembered or cleared only after create_backup returns. If the backup
          // throws, the stored password stays as it was.
          if (keep) {
            backup_crypto::save_remembered_backup_password(password);
          } else {
            backup_crypto::clear_remembered_backup_password();
          }
          return answer;
        },
        [dialog, parent, done](const Json& answer) {
          dialog->accept();
          show_info(parent, "完成", qs("已生成加密备份：" + member_text(answer, "name")));
          if (done) done();
        });
  });
  dialog->exec();
}

void run_auto_backup_check(QWidget* parent, std::function<void()> done) {
  // The checks run in order: support for remembering secrets, then a remembered password, then
  // auto_backup_refusal on the server base. The first check that fails shows its message, and
  // nothing is sent.
  if (!can_remember_secrets()) {
    show_info(parent, "提示",
              "本系统暂不支持记住备份密码，自动备份不可用；请用「立即备份」手动备份。");
    return;
  }
  auto password = backup_crypto::try_load_remembered_backup_password();
  if (!password) {
    show_info(parent, "提示", "自动备份需要先「立即备份」并勾选「记住本机」。");
    return;
  }
  if (std::string refusal = auto_backup_refusal(api().base()); !refusal.empty()) {
    show_warning(parent, "自动备份", qs(refusal));
    return;
  }
  // No button is passed, because this runs without a dialog of its own.
  run_with_progress(
      parent, nullptr, "自动备份", "正在检查并备份，请稍候…", "auto_backup_progress",
      [password = *password] { return run_auto_backup(password); },
      [parent, done](const Json& answer) {
        show_info(parent, "自动备份", qs(auto_backup_result_text(answer)));
        if (done) done();
      });
}

void download_backup_file(QWidget* parent, const std::string& name) {
  std::string extension = backup_extension(name);
  // The preselected filter follows the name's extension: any extension other than .obak preselects
  // ZIP.
  QString filter = extension == ".obak" ? "加密备份 (*.obak)" : "ZIP (*.zip)";
  QString path = QFileDialog::getSaveFileName(
      parent, "下载备份", qs(name), "加密备份 (*.obak);;ZIP (*.zip);;所有文件 (*)", &filter);
  if (path.isEmpty()) return;
  // A path chosen without a suffix gets the backup's own extension, so a save as "copy" of an
  // .obak backup becomes copy.obak.
  if (QFileInfo(path).suffix().isEmpty()) path += qs(extension);
  download_to_file(
      parent, path,
      [name](const std::atomic<bool>* cancelled) { return download_backup(name, cancelled); },
      "已下载到", "（加密备份需密码才能恢复）");
}

void upload_backup_file(QWidget* parent, std::function<void()> done) {
  QString path = QFileDialog::getOpenFileName(parent, "上传备份文件", QString(),
                                              "加密备份 (*.obak);;备份 ZIP (*.zip);;所有文件 (*)");
  if (path.isEmpty()) return;
  DialogShell* dialog = _dialog_shell(parent, "上传备份", "460x280");
  dialog->setObjectName("upload_dialog");
  dialog->add_text("加密备份请填写密码以校验；旧版明文 zip 可填任意≥6位占位。", "upload_intro");
  RecordForm form = dialog->add_form({{"password", "备份密码", FormField::Kind::password}});
  QPushButton* send = dialog->add_primary_button("上传", "upload_start");
  QObject::connect(send, &QPushButton::clicked, dialog, [=] {
    std::string password = form.read()["password"].get<std::string>();
    // Only the typed password is checked here; the file was chosen before the dialog opened.
    if (std::string refusal = upload_refusal(password); !refusal.empty()) {
      show_error(dialog, "失败", qs(refusal));
      return;
    }
    run_with_progress(
        dialog, send, "上传备份", "正在上传并校验备份，请稍候…", "upload_progress",
        [file = ss(path), password] { return upload_backup(file, password); },
        [dialog, parent, done](const Json& answer) {
          dialog->accept();
          show_info(parent, "完成", qs(upload_done_text(answer)));
          if (done) done();
        });
  });
  dialog->exec();
}

}  // namespace orvel::client
