/*
 * Builds and drives the main screen: a sidebar with brand texts, one button per navigation menu
 * and bottom buttons, and a right side with a tab bar, a title header, a stacked body and a status
 * line. Menu and tab clicks go through select_menu, show_kind and run_action. show_kind builds
 * pages lazily through _ensure_page, caches them in pages_, and updates header, menu highlight and
 * tabs, while last_kind_ remembers each menu's last page. While alive the page is registered with
 * set_dialog_main_page. Its constructor applies the organisation's titles and schedules the first
 * page, the initial-password warning and, for admins, a quiet auto-backup.
 */
#include "client/gui/main_window/main_page.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/text.h"
#include "client/core/admin/security_text.h"
#include "client/core/api.h"
#include "client/core/build_flags.h"
#include "client/core/calls/backups.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/login/password_dialog.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"
#include "host/lan_addresses.h"
#include "storage/backup_crypto.h"

namespace orvel::client {

namespace {

// Used as the fallback organisation title and as the suffix of the window title.
constexpr const char* kProductTitle = "乡簿系统";

// display_title wins over village_name; a value blank after trimming is skipped, and with both
// blank the product title is returned.
std::string org_title(const Json& org) {
  for (const char* key : {"display_title", "village_name"}) {
    std::string text = trim(member_text(org, key));
    if (!text.empty()) return text;
  }
  return kProductTitle;
}

std::string org_subtitle(const Json& org) {
  std::string text = trim(member_text(org, "subtitle"));
  return text.empty() ? "数字乡村 · 智治" : text;
}

// Word wrap lets long organisation names break inside the fixed-width sidebar.
QLabel* band_label(const QString& text, const QFont& font, const QString& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  label->setWordWrap(true);
  label->setStyleSheet(text_color_rule(color));
  return label;
}

// Re-applies the sheet's property selectors after "active" changes, as set_button_role does for
// roles.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

MainPage::MainPage(App* app, const Json& user)
    : app_(app),
      user_(make_user_context(user)),
      nav_(build_navigation(user_.is_admin, user_.is_clerk, yibao_enabled())) {
  setObjectName("main_page");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(build_sidebar());
  layout->addWidget(build_right(), 1);
  // Registered for the page's whole life; the destructor clears it again.
  set_dialog_main_page(this);
  // apply_org writes org_title_ and org_subtitle_, so it must follow build_sidebar.
  apply_org(user_.org);
  start_background_jobs();
}

MainPage::~MainPage() {
  set_dialog_main_page(nullptr);
}

QWidget* MainPage::build_sidebar() {
  const ColorSet& c = colors();
  auto* sidebar = new QWidget;
  sidebar->setObjectName("sidebar");
  sidebar->setFixedWidth(176);
  sidebar->setAttribute(Qt::WA_StyledBackground, true);
  // Menu and bottom buttons are styled through the dynamic properties menu, active and bottom;
  // highlight_menu flips active and repolishes.
  sidebar->setStyleSheet(
      QString("#sidebar { background: %1; border-right: 3px solid %2; }"
              "#sidebar QPushButton[menu=\"true\"] { background: transparent; color: %3; "
              "border: none; border-radius: 0; text-align: left; padding-left: 22px; }"
              "#sidebar QPushButton[menu=\"true\"]:hover { background: %4; }"
              "#sidebar QPushButton[menu=\"true\"][active=\"true\"] { background: %4; "
              "color: white; font-weight: bold; }"
              "#sidebar QPushButton[bottom=\"true\"] { background: transparent; border: 1px "
              "solid %5; border-radius: 8px; padding: 6px; }"
              "#sidebar QPushButton[bottom=\"true\"]:hover { background: %4; }")
          .arg(c.sidebar, c.accent, c.side_text, c.sidebar2, c.side_muted));
  auto* layout = new QVBoxLayout(sidebar);
  layout->setContentsMargins(0, 18, 3, 16);
  layout->setSpacing(0);

  auto* brand = new QVBoxLayout;
  brand->setContentsMargins(18, 0, 14, 14);
  brand->setSpacing(4);
  brand->addWidget(band_label("数字乡村", ui_font(11, true), c.accent_glow));
  org_title_ = band_label(kProductTitle, display_font(16), fixed_colors::kBandTitle);
  org_title_->setObjectName("org_title");
  org_subtitle_ = band_label("", ui_font(10), c.side_muted);
  org_subtitle_->setObjectName("org_subtitle");
  brand->addWidget(org_title_);
  brand->addWidget(org_subtitle_);
  auto* accent_bar = new QFrame;
  accent_bar->setFixedSize(40, 3);
  accent_bar->setStyleSheet(QString("background: %1; border: none;").arg(c.accent));
  brand->addSpacing(4);
  brand->addWidget(accent_bar);
  // The trimmed display name is shown, or the username when that is blank.
  std::string name = trim(member_text(user_.user, "display_name"));
  if (name.empty()) name = member_text(user_.user, "username");
  auto* who = band_label(qs(name + " · " + role_text(user_.role)), ui_font(9), c.side_muted);
  who->setObjectName("sidebar_user");
  brand->addSpacing(6);
  brand->addWidget(who);
  layout->addLayout(brand);

  for (const auto& menu : nav_.menus) {
    auto* button = new QPushButton(qs(menu.title));
    button->setObjectName(qs("menu_" + menu.id));
    button->setProperty("menu", true);
    button->setFixedHeight(44);
    button->setFont(ui_font(11));
    button->setCursor(Qt::PointingHandCursor);
    std::string id = menu.id;
    connect(button, &QPushButton::clicked, this, [this, id] { select_menu(id); });
    // menu_buttons_ is keyed by menu id so highlight_menu can mark the current one.
    menu_buttons_[menu.id] = button;
    layout->addWidget(button);
  }
  layout->addStretch(1);

  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(14, 0, 11, 0);
  bottom->setSpacing(8);
  if (user_.is_admin) {
    auto* password = new QPushButton("修改密码");
    password->setObjectName("sidebar_password");
    password->setProperty("bottom", true);
    password->setStyleSheet(QString("color: %1;").arg(c.side_text));
    // user_ is passed by reference, so the must-change flag the dialog clears is the one
    // warn_initial_password reads.
    connect(password, &QPushButton::clicked, this, [this] { open_password_dialog(this, user_); });
    bottom->addWidget(password);
  }
  auto* share = new QPushButton("复制手机地址");
  share->setObjectName("copy_phone_address");
  share->setProperty("bottom", true);
  share->setStyleSheet(QString("color: %1;").arg(c.accent_glow));
  connect(share, &QPushButton::clicked, this, [this] { copy_lan_address(); });
  bottom->addWidget(share);
  layout->addLayout(bottom);
  return sidebar;
}

QWidget* MainPage::build_right() {
  const ColorSet& c = colors();
  auto* right = new QWidget;
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tab_bar_ = new QWidget;
  tab_bar_->setObjectName("top_bar");
  tab_bar_->setAttribute(Qt::WA_StyledBackground, true);
  tab_bar_->setStyleSheet(QString("#top_bar { background: %1; border-bottom: 1px solid %2; }"
                                  "#top_bar QPushButton { border-radius: 8px; padding: 6px 14px; }")
                              .arg(c.topbar, c.line));
  tab_bar_->setFixedHeight(52);
  tab_layout_ = new QHBoxLayout(tab_bar_);
  tab_layout_->setContentsMargins(16, 8, 16, 8);
  tab_layout_->setSpacing(8);
  tab_layout_->addStretch(1);
  layout->addWidget(tab_bar_);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 16, 24, 10);
  header->setSpacing(12);
  auto* accent_bar = new QFrame;
  accent_bar->setFixedSize(4, 28);
  accent_bar->setStyleSheet(QString("background: %1; border: none;").arg(c.accent));
  page_title_ = new QLabel;
  page_title_->setObjectName("page_title");
  page_title_->setFont(display_font(26));
  page_title_->setStyleSheet(text_color_rule(c.ink));
  page_hint_ = new QLabel;
  page_hint_->setObjectName("page_hint");
  page_hint_->setFont(ui_font(12));
  page_hint_->setWordWrap(true);
  page_hint_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  page_hint_->setStyleSheet(text_color_rule(c.muted));
  header->addWidget(accent_bar, 0, Qt::AlignVCenter);
  header->addWidget(page_title_, 0, Qt::AlignVCenter);
  header->addWidget(page_hint_, 1);  // no alignment: long hints wrap to a second line
  layout->addLayout(header);

  body_ = new QStackedWidget;
  body_->setObjectName("page_body");
  body_->setContentsMargins(24, 0, 24, 20);
  // blank_ is shown when a kind has a slot but no page could be built.
  blank_ = new QWidget;
  blank_->setObjectName("blank_page");
  body_->addWidget(blank_);
  layout->addWidget(body_, 1);

  status_bar_ = new QLabel;
  status_bar_->setObjectName("status_bar");
  // Plain text keeps a failure message from being read as rich text.
  status_bar_->setTextFormat(Qt::PlainText);
  status_bar_->setFont(ui_font(9));
  status_bar_->setContentsMargins(24, 4, 24, 6);
  status_bar_->setStyleSheet(text_color_rule(fixed_colors::kDestructive));
  // Stays hidden until report_auto_backup has a failure to show.
  status_bar_->hide();
  layout->addWidget(status_bar_);
  return right;
}

// Returns the cached page or builds one. A kind with no slot or no builder gives nullptr and
// caches nothing, so it is tried again on the next show. A built widget is wrapped in a panel
// styled from the slot: transparent, or a rounded panel of the slot's radius. The panel is added
// to body_.
Page* MainPage::_ensure_page(const std::string& kind) {
  if (auto it = pages_.find(kind); it != pages_.end()) return &it->second;
  auto slot = page_slot(kind, user_.is_admin, yibao_enabled());
  if (!slot) return nullptr;
  auto builder = page_builders().find(kind);
  if (builder == page_builders().end()) return nullptr;
  Page page = builder->second(*this, kind);
  auto* panel = new QFrame;
  panel->setObjectName(qs("page_" + kind));
  if (slot->transparent) {
    panel->setStyleSheet(
        QString("#%1 { background: transparent; border: none; }").arg(panel->objectName()));
  } else {
    style_panel(panel, slot->radius);
  }
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->addWidget(page.widget);
  body_->addWidget(panel);
  // The stored Page points at the panel, since that is the widget body_ can make current.
  page.widget = panel;
  return &pages_.emplace(kind, std::move(page)).first->second;
}

void MainPage::show_kind(const std::string& kind) {
  bool yibao = yibao_enabled();
  // These checks return before anything on screen changes: yibao_check without yibao support, and
  // ledger or reimburse for a non-clerk or when a set portal_check refuses.
  if (kind == "yibao_check" && !yibao) {
    show_info(this, "提示", "Win7 版不含湘医保核对");
    return;
  }
  if (kind == "ledger" || kind == "reimburse") {
    if (!user_.is_clerk) {
      show_info(this, "提示", "仅报账员可进入乡簿账本 / 村账报账登记");
      return;
    }
    if (portal_check() && !portal_check()(*this)) return;
  }
  // The header is updated before the slot check, so a kind without a slot retitles the header but
  // leaves body, menu and tabs as they were.
  auto [title, hint] = header_text(kind);
  page_title_->setText(qs(title));
  page_hint_->setText(qs(hint));
  page_hint_->setVisible(!hint.empty());

  if (!page_slot(kind, user_.is_admin, yibao)) return;
  Page* page = _ensure_page(kind);
  body_->setCurrentWidget(page ? page->widget : blank_);
  current_kind_ = kind;

  // A kind missing from kind_menu keeps the current menu and is recorded as that menu's last kind.
  if (auto it = nav_.kind_menu.find(kind); it != nav_.kind_menu.end()) current_menu_ = it->second;
  if (!current_menu_.empty()) last_kind_[current_menu_] = kind;
  highlight_menu();
  rebuild_tabs(kind);

  // load runs on every show of the kind, not only when the page is first built.
  if (page && page->load) page->load();
}

// If ids repeat, the last match wins; an unknown menu or one with no items does nothing.
void MainPage::select_menu(const std::string& menu_id) {
  const NavMenu* menu = nullptr;
  for (const auto& candidate : nav_.menus) {
    if (candidate.id == menu_id) menu = &candidate;
  }
  if (!menu || menu->items.empty()) return;
  if (menu->id == "assistant") {
    show_kind("assistant_home");
    return;
  }
  // Opens the menu's first item, unless the kind last shown in it is still one of its items.
  std::string kind = menu->items.front().kind;
  if (auto it = last_kind_.find(menu->id); it != last_kind_.end()) {
    for (const auto& item : menu->items) {
      if (item.kind == it->second) kind = it->second;
    }
  }
  // An action kind opens no page: the menu is highlighted and its tabs rebuilt, then the action
  // runs, leaving body and last_kind_ unchanged.
  if (is_action_kind(kind)) {
    current_menu_ = menu->id;
    highlight_menu();
    rebuild_tabs(kind);
    run_action(kind);
    return;
  }
  show_kind(kind);
}

// A kind with no registered action does nothing.
void MainPage::run_action(const std::string& kind) {
  auto it = page_actions().find(kind);
  if (it != page_actions().end()) it->second(*this);
}

void MainPage::highlight_menu() {
  for (auto& [id, button] : menu_buttons_) {
    button->setProperty("active", id == current_menu_);
    repolish(button);
  }
}

// Every layout item goes, including the stretch added last time; one is added again at the end.
void MainPage::rebuild_tabs(const std::string& active) {
  while (QLayoutItem* item = tab_layout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The clicked tab itself may be among them: delete once its click has been handled.
      widget->hide();
      widget->deleteLater();
    }
    // Only the layout item is freed here; its widget is deleted later.
    delete item;
  }
  const NavMenu* menu = nullptr;
  for (const auto& candidate : nav_.menus) {
    if (candidate.id == current_menu_) menu = &candidate;
  }
  const ColorSet& c = colors();
  // add_tab captures locals by reference and is only called within this function.
  auto add_tab = [&](const std::string& kind, const std::string& title) {
    auto* button = new QPushButton(qs(title));
    button->setObjectName(qs("tab_" + kind));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui_font(10, kind == active));
    if (kind == active) {
      button->setStyleSheet(QString("background: %1; color: white; border: none;").arg(c.accent));
    } else {
      button->setStyleSheet(
          QString("background: white; color: %1; border: 1px solid %2;").arg(c.ink2, c.line));
    }
    // An action tab runs its action without rebuilding the tabs; any other tab goes through
    // show_kind.
    connect(button, &QPushButton::clicked, this, [this, kind] {
      if (is_action_kind(kind)) {
        run_action(kind);
      } else {
        show_kind(kind);
      }
    });
    tab_layout_->addWidget(button);
  };
  // In the assistant menu the home page has no tabs; other pages get a back button and a tab for
  // every item but the home.
  if (menu && menu->id == "assistant") {
    if (active != "assistant_home") {
      auto* back = new QPushButton("← 功能中心");
      back->setObjectName("tab_back_home");
      back->setFont(ui_font(10, true));
      set_button_role(back, "dark");
      connect(back, &QPushButton::clicked, this, [this] { show_kind("assistant_home"); });
      tab_layout_->addWidget(back);
      for (const auto& item : menu->items) {
        if (item.kind != "assistant_home") add_tab(item.kind, item.title);
      }
    }
  } else if (menu) {
    for (const auto& item : menu->items) add_tab(item.kind, item.title);
  }
  tab_layout_->addStretch(1);
}

void MainPage::apply_org(const Json& org) {
  // A non-object org becomes an empty object, so both titles fall back to their defaults.
  user_.org = org.is_object() ? org : Json::object();
  std::string title = org_title(user_.org);
  org_title_->setText(qs(title));
  org_subtitle_->setText(qs(org_subtitle(user_.org)));
  // With an organisation title "X" the window reads "X · 乡簿系统"; without one it is just the product
  // title.
  app_->setWindowTitle(qs(title == kProductTitle ? title : title + " · " + kProductTitle));
  emit org_applied();
}

void MainPage::end_login() {
  // Token and portal unlock are cleared before show_login replaces this page, which is then
  // deleted later.
  api().set_token("");
  api().set_portal_unlock("");
  app_->show_login();
}

// An empty failure clears and hides the status line; the value is kept in auto_backup_failure_ and
// the signal is emitted either way.
void MainPage::report_auto_backup(const std::string& failure) {
  auto_backup_failure_ = failure;
  status_bar_->setText(failure.empty() ? QString() : qs("自动备份失败：" + failure));
  status_bar_->setVisible(!failure.empty());
  emit auto_backup_reported();
}

void MainPage::copy_lan_address() {
  QString address = qs(host::primary_lan_api());
  QGuiApplication::clipboard()->setText(address);
  show_info(
      this, "分享地址",
      "已复制：\n" + address + "\n\n手机或其他电脑连同一 WiFi，服务地址填此地址即可共用本机数据。");
}

void MainPage::start_background_jobs() {
  // Queued so it runs after the constructor returns and App has placed the page.
  QTimer::singleShot(1, this, [this] { show_kind("workbench"); });
  QTimer::singleShot(600, this, [this] { warn_initial_password(); });
  // Only admins get the auto-backup, 90 seconds (90 × 1000 ms) after the page is built.
  if (user_.is_admin) QTimer::singleShot(90 * 1000, this, [this] { quiet_auto_backup(); });
}

void MainPage::warn_initial_password() {
  // The dialog clears this flag when opened, so the warning does not repeat after a change.
  if (!user_.must_change_password) return;
  if (ask_yes_no(this, "安全提示",
                 "当前账号仍在使用默认的弱初始密码，存在安全隐患。\n是否现在修改密码？")) {
    open_password_dialog(this, user_);
  }
}

void MainPage::quiet_auto_backup() {
  // The base address is read on the UI thread and copied into the worker closure.
  std::string base = api().base();
  run_task(
      this,
      [base]() -> bool {
        auto password = backup_crypto::try_load_remembered_backup_password();
        // Without a remembered backup password the task returns false and reports nothing, so a
        // failure already shown stays.
        if (!password) return false;
        if (std::string refusal = auto_backup_refusal(base); !refusal.empty()) {
          // The refusal is thrown so it takes the task's failure path and reaches the status line.
          throw std::runtime_error(refusal);
        }
        run_auto_backup(*password);
        return true;
      },
      [this](bool ran) {
        // A backup that ran clears any earlier failure from the status line.
        if (ran) report_auto_backup("");
      },
      [this](const std::string& failure) { report_auto_backup(failure); });
}

}  // namespace orvel::client
