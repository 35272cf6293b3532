/*
 * Builds the security page: a toolbar of actions, a plain-text status line, the paged list of
 * backup files and a footer acting on the selected backup. load starts two parts together, the
 * status read on a worker and the backup list's own load, and load_finished is emitted once both
 * have reported, true only if both succeeded. A generation counter ties each answer to the load
 * that asked for it, so answers of an earlier load are dropped. Actions that change the backups or
 * the encryption call load again when done; key rotation ends the login.
 */
#include "client/gui/admin/security_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/admin/security_text.h"
#include "client/core/admin/server_place.h"
#include "client/core/calls/security.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/list_kinds.h"
#include "client/core/worker.h"
#include "client/gui/admin/backup_dialogs.h"
#include "client/gui/admin/encryption_dialog.h"
#include "client/gui/admin/restore_dialogs.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/login/password_dialog.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"
#include "storage/db_crypto.h"

namespace orvel::client {

namespace {

// What the worker hands back: the server's status, plus the local encryption flag only when the
// server is this PC's own.
struct Loaded {
  Json status;
  std::optional<bool> local_encryption;
};

}  // namespace

SecurityPage::SecurityPage(MainPage& main) : main_(main) {
  setObjectName("security_page");
  // Set here for the toolbar texts built next, and read again at each load.
  own_server_ = is_own_server(api().base());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);
  layout->addWidget(build_toolbar());

  status_ = new QLabel;
  status_->setObjectName("security_status");
  status_->setWordWrap(true);
  // Plain text, so server-supplied text is never taken as markup.
  status_->setTextFormat(Qt::PlainText);
  status_->setFont(ui_font(10));
  status_->setStyleSheet(text_color_rule(colors().ink2));
  layout->addWidget(status_);

  backups_ = new ListPage(main_, *find_list_kind("backups"));
  // Stretch 1: the list takes the height left over.
  layout->addWidget(backups_, 1);
  layout->addWidget(build_footer());

  // The list reports under the current generation; part_loaded ignores it unless a page load is
  // waiting for it.
  connect(backups_, &ListPage::load_finished, this,
          [this](bool ok) { part_loaded(generation_, ok); });
  // An automatic backup report only redraws the status line from what is already loaded.
  connect(&main_, &MainPage::auto_backup_reported, this, [this] { show_status(); });
}

QWidget* SecurityPage::build_toolbar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto add = [&](const char* text, const char* name, const char* role) {
    QPushButton* button = make_button(text, name, role);
    row->addWidget(button);
    return button;
  };
  connect(add("刷新", "security_refresh", "soft"), &QPushButton::clicked, this, [this] { load(); });
  connect(add("修改密码", "security_password", "soft"), &QPushButton::clicked, this,
          [this] { open_password_dialog(this, main_.user()); });
  connect(add("轮换JWT密钥", "security_rotate", "soft"), &QPushButton::clicked, this,
          [this] { rotate_key(); });
  // For another PC's server this button still acts on this PC's database: it says so.
  connect(add(own_server_ ? "数据库加密" : "本机数据库加密", "security_encryption", "soft"),
          &QPushButton::clicked, this,
          [this] { open_encryption_dialog(this, own_server_, [this] { load(); }); });
  row->addStretch(1);
  // After the stretch, so the clearing button sits on the right, apart from the refresh and
  // password actions.
  connect(add("清空数据库", "security_clear", "danger"), &QPushButton::clicked, this,
          [this] { open_clearing_dialog(main_, this); });
  connect(add("自动备份检查", "security_auto_backup", "soft"), &QPushButton::clicked, this,
          [this] { run_auto_backup_check(this, [this] { load(); }); });
  connect(add("立即备份", "security_backup_now", "primary"), &QPushButton::clicked, this,
          [this] { open_backup_now_dialog(this, [this] { load(); }); });
  return bar;
}

QWidget* SecurityPage::build_footer() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  QPushButton* upload = make_button("上传备份文件", "backup_upload", "soft");
  connect(upload, &QPushButton::clicked, this, [this] {
    // Upload and restore need an administrator; download does not.
    if (!main_.user().is_admin) {
      show_info(this, "提示", "仅管理员可上传备份");
      return;
    }
    upload_backup_file(this, [this] { load(); });
  });
  row->addWidget(upload);
  row->addStretch(1);
  QPushButton* download = make_button("下载所选备份", "backup_download", "soft");
  connect(download, &QPushButton::clicked, this, [this] {
    auto backup = selected_backup();
    if (!backup) {
      show_info(this, "提示", "请先选择备份文件");
      return;
    }
    // The backup is named to the server by its record's "name" member.
    download_backup_file(this, member_text(*backup, "name"));
  });
  QPushButton* restore = make_button("恢复所选备份", "backup_restore", "danger");
  connect(restore, &QPushButton::clicked, this, [this] {
    if (!main_.user().is_admin) {
      show_info(this, "提示", "仅管理员可恢复备份");
      return;
    }
    auto backup = selected_backup();
    if (!backup) {
      show_info(this, "提示", "请先选择要恢复的备份文件");
      return;
    }
    open_restore_dialog(main_, this, member_text(*backup, "name"));
  });
  row->addWidget(download);
  row->addWidget(restore);
  return bar;
}

void SecurityPage::load() {
  // Each load gets a new number; answers carrying an older one are ignored.
  unsigned generation = ++generation_;
  // Two parts: the status read below and backups_->load(); both must report before load_finished.
  parts_pending_ = 2;
  parts_ok_ = true;
  own_server_ = is_own_server(api().base());
  // Copied so the worker reads a plain bool, not the page's member.
  bool own = own_server_;
  run_task(
      this,
      [own] {
        Loaded loaded;
        loaded.status = read_security_status();
        // Read only for this PC's own server; otherwise it stays empty and the status line gets no
        // local flag.
        if (own) loaded.local_encryption = db_crypto::status().enabled;
        return loaded;
      },
      [this, generation](const Loaded& loaded) {
        // A newer load has started: this answer is stale and is neither shown nor counted.
        if (generation != generation_) return;
        status_json_ = loaded.status;
        local_encryption_ = loaded.local_encryption;
        show_status();
        part_loaded(generation, true);
      },
      [this, generation](const std::string& text) {
        if (generation != generation_) return;
        show_error(this, "错误", qs(text));
        part_loaded(generation, false);
      });
  // Runs alongside the worker; its result arrives through the load_finished connection made in the
  // constructor.
  backups_->load();
}

void SecurityPage::part_loaded(unsigned generation, bool ok) {
  // A load of the backups alone (their own "刷新" or paging) is no part of a page load.
  if (generation != generation_ || parts_pending_ <= 0) return;
  // One failed part fails the whole load, e.g. status ok and backups failed emits false.
  parts_ok_ = parts_ok_ && ok;
  // Emitted once, at the second report; later reports find parts_pending_ at 0 and are dropped.
  if (--parts_pending_ == 0) emit load_finished(parts_ok_);
}

void SecurityPage::show_status() {
  // Nothing is shown until a status has been loaded, even if an automatic backup report arrives
  // first.
  if (status_json_.is_null()) return;
  std::string line = security_status_line(status_json_, local_encryption_);
  // A failure of the automatic backup, kept by the main page, is added on its own line.
  if (!main_.auto_backup_failure().empty()) {
    line += "\n自动备份失败：" + main_.auto_backup_failure();
  }
  status_->setText(qs(line));
}

std::optional<Json> SecurityPage::selected_backup() const {
  std::vector<Json> selected = backups_->selected_records();
  if (selected.empty()) return std::nullopt;
  // Only the first of a multiple selection is used.
  return selected.front();
}

void SecurityPage::rotate_key() {
  // A no cancels before anything is sent.
  if (!ask_yes_no(this, "确认", "轮换 JWT 后，所有人需要重新登录。继续？")) return;
  run_task(
      this, [] { rotate_signing_key(); },
      [this] {
        // The new key signed no token yet, this window's own included: its login has ended.
        show_info(this, "完成", "新的 JWT 密钥已生效。\n所有客户端（包括本机）都需要重新登录。");
        main_.end_login();
      },
      [this](const std::string& text) { show_error(this, "失败", qs(text)); });
}

Page build_security_page(MainPage& main, const std::string&) {
  auto* page = new SecurityPage(main);
  // The page's second member runs load on it.
  return {page, [page] { page->load(); }};
}

}  // namespace orvel::client
