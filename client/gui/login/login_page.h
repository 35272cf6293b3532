#pragma once
// The login screen: the brand band with the slogan of the day, and the card with the choice
// between this PC's own server and another PC, the server address, the LAN hint, account,
// password, "记住密码" and the hint line.

#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvel::client {

class App;

class LoginPage : public QWidget {
 public:
  explicit LoginPage(App* app);

 private:
  QWidget* build_band();
  QWidget* build_card();
  void set_local_mode(bool local);
  void rebuild_lan_hint();
  void copy_lan_address(const QString& address);
  void load_branding();
  void show_first_run_hint();
  void login();
  void set_hint(const QString& text, const QString& color);

  App* app_;
  bool local_ = true;
  QLabel* title_;
  QLabel* subtitle_;
  QPushButton* local_button_;
  QPushButton* remote_button_;
  QLineEdit* url_;
  QWidget* lan_hint_;
  QVBoxLayout* lan_layout_;
  QLineEdit* username_;
  QLineEdit* password_;
  QCheckBox* remember_;
  QPushButton* login_button_;
  QLabel* hint_;
};

}  // namespace orvel::client
