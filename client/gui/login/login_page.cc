/*
 * Builds the login screen and drives signing in. The constructor assembles a brand band and a
 * centred card, then fills the card from stored connection preferences: mode, address, account and
 * remembered password. After a short delay it fetches the organisation's title and subtitle from
 * the chosen server. The mode buttons switch between this PC's local API address, read-only with a
 * LAN hint, and an editable remote address. login() sets the API base, saves preferences and the
 * remembered password, signs in on a worker, and on success hands the token and user to the app.
 */
#include "client/gui/login/login_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/initial_password.h"
#include "base/text.h"
#include "client/core/api.h"
#include "client/core/calls/org.h"
#include "client/core/calls/session.h"
#include "client/core/colors.h"
#include "client/core/conn_prefs.h"
#include "client/core/json_text.h"
#include "client/core/slogans.h"
#include "client/core/worker.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/qt_text.h"
#include "host/firewall.h"
#include "host/lan_addresses.h"

namespace orvel::client {

namespace {

constexpr const char* kDefaultTitle = "乡簿系统";
constexpr const char* kDefaultSubtitle = "一户一档 · 专项智治 · 内网办公";
// Put in the address field in remote mode when nothing better is known, and quoted in the hint
// when login finds the address empty.
constexpr const char* kRemoteExample = "http://192.168.1.8:18765";

QLabel* label(const QString& text, const QFont& font, const QString& color) {
  auto* widget = new QLabel(text);
  widget->setFont(font);
  widget->setStyleSheet(text_color_rule(color));
  return widget;
}

QFrame* bar(int width, int height, const QString& color) {
  auto* frame = new QFrame;
  frame->setFixedSize(width, height);
  frame->setStyleSheet(QString("background: %1; border: none;").arg(color));
  return frame;
}

std::string without_trailing_slashes(std::string url) {
  url = trim(url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

LoginPage::LoginPage(App* app) : app_(app) {
  setObjectName("login_page");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // A 3-pixel accent line across the top. bar() fixes its size, so the width limits are reopened
  // for it to stretch with the window.
  auto* accent_line = bar(0, 3, colors().accent);
  accent_line->setMinimumWidth(0);
  accent_line->setMaximumWidth(QWIDGETSIZE_MAX);
  outer->addWidget(accent_line);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  // The band and the right side share the width 42:58. On the right, stretches of 52 above and 48
  // below set the card a little above the middle.
  row->addWidget(build_band(), 42);
  auto* right = new QVBoxLayout;
  right->addStretch(52);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(build_card());
  centre->addStretch(1);
  right->addLayout(centre);
  right->addStretch(48);
  row->addLayout(right, 58);
  outer->addLayout(row, 1);

  ConnPrefs prefs = load_prefs();
  username_->setText(qs(prefs.username));
  // The password is filled in and the box ticked only when a remembered password actually loads;
  // if the preference is on but nothing loads, the box stays clear.
  if (prefs.remember_password) {
    if (auto remembered = try_load_remembered_login_password()) {
      password_->setText(qs(*remembered));
      remember_->setChecked(true);
    }
  }
  // Any mode other than "remote" counts as local, including an unset one.
  bool local = prefs.mode != "remote";
  (local ? local_button_ : remote_button_)->setChecked(true);
  // Local mode always shows the local API address; remote mode shows the stored address, or the
  // local one when none is stored.
  url_->setText(qs(local || prefs.remote_url.empty() ? local_api_url() : prefs.remote_url));
  local_ = local;
  url_->setReadOnly(local);
  lan_hint_->setVisible(local);
  if (local) rebuild_lan_hint();
  show_first_run_hint();

  // Branding is fetched 80 ms after construction, from the address just put in url_.
  QTimer::singleShot(80, this, [this] { load_branding(); });
}

QWidget* LoginPage::build_band() {
  const ColorSet& c = colors();
  auto* band = new QWidget;
  band->setObjectName("login_band");
  band->setAttribute(Qt::WA_StyledBackground, true);
  band->setStyleSheet(QString("#login_band { background: %1; }").arg(c.sidebar));
  auto* layout = new QVBoxLayout(band);
  layout->setContentsMargins(40, 0, 40, 0);
  layout->setSpacing(12);
  layout->addStretch(42);

  auto* small = label("数字乡村", ui_font(11, true), c.accent_glow);
  title_ = label(kDefaultTitle, display_font(36), fixed_colors::kBandTitle);
  title_->setObjectName("login_title");
  subtitle_ = label(kDefaultSubtitle, ui_font(12), c.side_muted);
  subtitle_->setObjectName("login_subtitle");
  auto* slogan = label(qs(random_slogan()), ui_font(14, true), fixed_colors::kSlogan);
  slogan->setObjectName("login_slogan");
  slogan->setWordWrap(true);
  slogan->setFixedWidth(280);
  // A centred widget gets its plain size hint, which ignores wrapping: give it the wrapped height.
  slogan->setMinimumHeight(slogan->heightForWidth(280));
  for (QLabel* text : {small, title_, subtitle_, slogan}) text->setAlignment(Qt::AlignCenter);
  for (QWidget* widget : {static_cast<QWidget*>(small), static_cast<QWidget*>(title_),
                          static_cast<QWidget*>(subtitle_)}) {
    layout->addWidget(widget, 0, Qt::AlignHCenter);
  }
  layout->addWidget(bar(56, 4, c.accent), 0, Qt::AlignHCenter);
  layout->addWidget(slogan, 0, Qt::AlignHCenter);
  layout->addStretch(58);
  return band;
}

QWidget* LoginPage::build_card() {
  const ColorSet& c = colors();
  auto* card = new QFrame;
  card->setObjectName("login_card");
  style_panel(card, 18);
  card->setFixedWidth(440);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(32, 28, 32, 24);
  layout->setSpacing(8);

  layout->addWidget(label("登录", display_font(24), c.ink));
  layout->addWidget(label("使用工作人员账号进入管理端", ui_font(11), c.ink2));
  layout->addWidget(label("工作人员专用 · 请勿外传账号", ui_font(10), c.muted));
  layout->addSpacing(6);

  layout->addWidget(label("数据连接", ui_font(10, true), c.ink2));
  auto* switch_row = new QHBoxLayout;
  switch_row->setSpacing(0);
  local_button_ = new QPushButton("本机当服务器");
  local_button_->setObjectName("mode_local");
  remote_button_ = new QPushButton("连接其他电脑");
  remote_button_->setObjectName("mode_remote");
  // The group keeps the two checkable buttons exclusive; clicks still go through set_local_mode to
  // update the rest of the card.
  auto* modes = new QButtonGroup(this);
  modes->setExclusive(true);
  for (QPushButton* button : {local_button_, remote_button_}) {
    button->setCheckable(true);
    button->setFixedHeight(32);
    button->setStyleSheet(QString("QPushButton { background: white; color: %1; border: 1px solid "
                                  "%2; border-radius: 0; } QPushButton:checked { background: %3; "
                                  "color: white; border-color: %3; font-weight: bold; }")
                              .arg(c.ink2, c.line, c.accent));
    modes->addButton(button);
    switch_row->addWidget(button, 1);
  }
  layout->addLayout(switch_row);
  connect(local_button_, &QPushButton::clicked, this, [this] { set_local_mode(true); });
  connect(remote_button_, &QPushButton::clicked, this, [this] { set_local_mode(false); });

  layout->addWidget(label("服务地址", ui_font(10, true), c.ink2));
  url_ = new QLineEdit;
  url_->setObjectName("server_url");
  url_->setFixedHeight(34);
  layout->addWidget(url_);

  lan_hint_ = new QFrame;
  lan_hint_->setObjectName("lan_hint");
  lan_hint_->setStyleSheet(QString("#lan_hint { background: %1; border: 1px solid %2; "
                                   "border-radius: 8px; }")
                               .arg(c.topbar, c.line));
  lan_layout_ = new QVBoxLayout(lan_hint_);
  lan_layout_->setContentsMargins(10, 8, 10, 8);
  lan_layout_->setSpacing(4);
  layout->addWidget(lan_hint_);

  layout->addWidget(label("账号", ui_font(10, true), c.ink2));
  username_ = new QLineEdit;
  username_->setObjectName("username");
  username_->setFixedHeight(34);
  layout->addWidget(username_);

  layout->addWidget(label("密码", ui_font(10, true), c.ink2));
  password_ = new QLineEdit;
  password_->setObjectName("password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText("请输入密码");
  password_->setFixedHeight(34);
  layout->addWidget(password_);

  remember_ = new QCheckBox("记住密码（仅本机，改密后会同步更新）");
  remember_->setObjectName("remember_password");
  layout->addWidget(remember_);

  login_button_ = new QPushButton("进入系统");
  login_button_->setObjectName("login_button");
  login_button_->setFixedHeight(40);
  login_button_->setFont(ui_font(12, true));
  set_button_role(login_button_, "primary");
  layout->addWidget(login_button_);

  hint_ = new QLabel;
  hint_->setObjectName("login_hint");
  hint_->setWordWrap(true);
  hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(hint_);

  connect(login_button_, &QPushButton::clicked, this, [this] { login(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { login(); });
  return card;
}

void LoginPage::set_local_mode(bool local) {
  local_ = local;
  if (local) {
    url_->setText(qs(local_api_url()));
    url_->setReadOnly(true);
    lan_hint_->show();
    // Rebuilt on each switch, so the hint shows the LAN addresses and firewall note as they are at
    // that moment.
    rebuild_lan_hint();
  } else {
    url_->setReadOnly(false);
    std::string current = trim(ss(url_->text()));
    // An empty or loopback address is replaced by the stored remote address, else this PC's
    // primary LAN address when it has any, else the example. Any other typed address stays.
    if (current.empty() || current.starts_with("http://127.0.0.1") ||
        current.starts_with("http://localhost")) {
      std::string stored = load_prefs().remote_url;
      if (stored.empty() && !host::lan_api_urls().empty()) stored = host::primary_lan_api();
      url_->setText(qs(stored.empty() ? kRemoteExample : stored));
    }
    lan_hint_->hide();
  }
  show_first_run_hint();
}

void LoginPage::rebuild_lan_hint() {
  const ColorSet& c = colors();
  // Every item is taken out and its widget deleted before the hint is built again, so repeated
  // rebuilds leave no stale rows.
  while (QLayoutItem* item = lan_layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto* intro = label("本机已开服务。手机/其他电脑填下面地址（同一 WiFi）：", ui_font(9), c.ink2);
  intro->setWordWrap(true);
  lan_layout_->addWidget(intro);
  if (!host::lan_api_urls().empty()) {
    QString address = qs(host::primary_lan_api());
    auto* row = new QHBoxLayout;
    auto* shown = label(address, ui_font(11, true), c.accent);
    shown->setObjectName("lan_address");
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* copy = new QPushButton("复制给手机/其他电脑");
    copy->setObjectName("copy_lan_button");
    set_button_role(copy, "soft");
    // The lambda holds its own copy of address, so the button copies the address shown when it was
    // built.
    connect(copy, &QPushButton::clicked, this, [this, address] { copy_lan_address(address); });
    row->addWidget(shown, 1);
    row->addWidget(copy);
    auto* holder = new QWidget;
    holder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    lan_layout_->addWidget(holder);
  }
  // The firewall note appears only when host::firewall_note returns text.
  std::string note = host::firewall_note();
  if (!note.empty()) {
    auto* warning = label(qs(note), ui_font(9), c.danger);
    warning->setObjectName("firewall_note");
    warning->setWordWrap(true);
    lan_layout_->addWidget(warning);
  }
}

void LoginPage::copy_lan_address(const QString& address) {
  QGuiApplication::clipboard()->setText(address);
  set_hint("已复制：" + address, colors().accent);
}

void LoginPage::load_branding() {
  // The base is set here as well, because reading the organisation needs it before any login has
  // set it.
  api().set_base(without_trailing_slashes(ss(url_->text())));
  run_task(
      this, [] { return read_org(); },
      [this](const Json& org) {
        std::string title = trim(member_text(org, "display_title"));
        std::string subtitle = trim(member_text(org, "subtitle"));
        // A blank or missing title or subtitle keeps the default text.
        title_->setText(qs(title.empty() ? kDefaultTitle : title));
        subtitle_->setText(qs(subtitle.empty() ? kDefaultSubtitle : subtitle));
      },
      [](const std::string&) {
        // Branding is a nicety: the defaults stay.
      });
}

void LoginPage::show_first_run_hint() {
  // Until the generated initial password is changed its file exists; a newcomer at this PC
  // needs it to get in at all.
  auto initial = local_ ? initial_admin_password(Config{}) : std::nullopt;
  if (initial) {
    set_hint(qs("首次使用：管理员账号 admin，初始密码 " + *initial + "。登录后请立即修改密码。"),
             colors().accent);
  } else {
    set_hint("", colors().danger);
  }
}

void LoginPage::set_hint(const QString& text, const QString& color) {
  hint_->setStyleSheet(text_color_rule(color));
  hint_->setText(text);
}

void LoginPage::login() {
  // A second trigger during a login in flight, by the button or by Enter in the password field,
  // does nothing, since the button stays disabled until a failure re-enables it.
  if (!login_button_->isEnabled()) return;
  // Local mode ignores the field and uses the local API address.
  std::string url = local_ ? local_api_url() : without_trailing_slashes(ss(url_->text()));
  if (url.empty()) {
    set_hint(QString("请填写服务地址，例如 ") + kRemoteExample, colors().danger);
    return;
  }
  api().set_base(url);
  std::string username = trim(ss(username_->text()));
  // The password is taken as typed, untrimmed, unlike the account.
  std::string password = ss(password_->text());
  bool remember = remember_->isChecked();
  auto remember_or_forget = [password, remember] {
    if (remember) {
      save_remembered_login_password(password);
    } else {
      clear_remembered_login_password();
    }
  };
  // Preferences are saved before the answer arrives, so a failed login still keeps mode, account
  // and the remember choice; local mode stores an empty remote address.
  save_prefs(local_ ? "local" : "remote", local_ ? std::string() : url, username, remember);
  // The remembered password is stored or cleared once here and again after a successful answer.
  remember_or_forget();

  login_button_->setEnabled(false);
  login_button_->setText("登录中…");
  set_hint("", colors().danger);
  run_task(
      this, [username, password] { return orvel::client::login(username, password); },
      [this, remember_or_forget](const LoginAnswer& answer) {
        // The token is set on the shared API before the app switches to the main window with the
        // user.
        api().set_token(answer.token);
        remember_or_forget();
        app_->show_main(answer.user);
      },
      [this](const std::string& error) {
        // Only a failure restores the button; after success it stays disabled.
        login_button_->setEnabled(true);
        login_button_->setText("进入系统");
        set_hint(qs(error), colors().danger);
      });
}

}  // namespace orvel::client
