#pragma once
// The main page after login: the sidebar of primary menus, the top tabs of the current menu,
// the header with the page's title and hint, and the body showing one page at a time. Pages are
// built on first use and kept while the main page lives.

#include <QWidget>
#include <map>
#include <string>

#include "client/core/navigation.h"
#include "client/core/user_context.h"
#include "client/gui/main_window/page_registry.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvel::client {

class App;

class MainPage : public QWidget {
  Q_OBJECT

 public:
  // user: the login answer's user record with must_change_password and org added.
  MainPage(App* app, const Json& user);
  ~MainPage() override;

  App* app() const { return app_; }
  UserContext& user() { return user_; }
  const Navigation& navigation() const { return nav_; }
  const std::string& current_kind() const { return current_kind_; }
  const std::string& current_menu() const { return current_menu_; }

  // The page of kind, built now if it has not been: nullptr when this user has no such page
  // or this build has no builder for it.
  Page* _ensure_page(const std::string& kind);

  // The one way to show a page: checks access, sets the header, builds and shows the page,
  // makes its menu current (remembering the kind) and loads the page's data.
  void show_kind(const std::string& kind);

  // The sidebar's menu button: the menu's remembered kind, else its first item; the assistant
  // menu opens on its card page; an action item runs its action.
  void select_menu(const std::string& menu_id);

  // Runs a tab action ("_password", ...) without changing the page.
  void run_action(const std::string& kind);

  // A changed organisation record (village settings): sidebar title, subtitle and window
  // title follow it, then org_applied tells the pages that show it.
  void apply_org(const Json& org);

  // Ends the login (after a restore, a clearing or a new signing key): the token is emptied and
  // the login screen replaces this page.
  void end_login();

  // Why the last automatic backup failed; empty when it did not fail. Shown in the status bar
  // at the bottom of the window (and by the security page) until a later one succeeds.
  const std::string& auto_backup_failure() const { return auto_backup_failure_; }
  void report_auto_backup(const std::string& failure);

 signals:
  // The automatic backup has ended (auto_backup_failure() says how).
  void auto_backup_reported();
  void org_applied();

 private:
  QWidget* build_sidebar();
  QWidget* build_right();
  void highlight_menu();
  void rebuild_tabs(const std::string& active);
  void copy_lan_address();
  void start_background_jobs();
  void warn_initial_password();
  void quiet_auto_backup();

  App* app_;
  UserContext user_;
  Navigation nav_;
  std::map<std::string, Page> pages_;
  std::map<std::string, std::string> last_kind_;  // menu id → last kind shown in it
  std::string current_kind_;
  std::string current_menu_;

  QLabel* org_title_ = nullptr;
  QLabel* org_subtitle_ = nullptr;
  std::map<std::string, QPushButton*> menu_buttons_;
  QWidget* tab_bar_ = nullptr;
  QHBoxLayout* tab_layout_ = nullptr;
  QLabel* page_title_ = nullptr;
  QLabel* page_hint_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* blank_ = nullptr;
  QLabel* status_bar_ = nullptr;
  std::string auto_backup_failure_;
};

}  // namespace orvel::client
