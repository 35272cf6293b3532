/*
 * Shows one page at a time in a margin-free vertical layout: replace_page swaps it, show_login and
 * show_main build the login or main page, and restart_app launches a new copy of the executable
 * before closing this window.
 */
#include "client/gui/main_window/app_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include "client/core/colors.h"
#include "client/gui/login/login_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"

namespace orvel::client {

App::App() {
  setObjectName("app_window");
  setWindowTitle("乡簿系统");
  resize(1280, 780);
  setMinimumSize(1100, 680);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QString("#app_window { background: %1; }").arg(colors().bg));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

// page_ is a QPointer, so it reads null if the old page was already destroyed elsewhere;
// deleteLater defers the actual delete until control is back in the event loop.
void App::replace_page(QWidget* page) {
  if (page_) {
    // The old page may be the one whose callback got us here: let that callback finish first.
    page_->hide();
    layout_->removeWidget(page_);
    page_->deleteLater();
  }
  page_ = page;
  layout_->addWidget(page);
  page->show();
}

void App::show_login() {
  setWindowTitle("乡簿系统");
  replace_page(new LoginPage(this));
}

void App::show_main(const Json& user) {
  auto* entering = new QLabel("正在进入…");
  entering->setObjectName("entering_label");
  entering->setAlignment(Qt::AlignCenter);
  entering->setFont(ui_font(14));
  replace_page(entering);
  // The "entering" label is the timer's context object: if it is destroyed before the next event
  // loop turn, the queued call is dropped and no main page is built.
  QTimer::singleShot(0, entering, [this, user] {
    replace_page(new MainPage(this, user));
    showMaximized();
  });
}

void App::restart_app() {
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setWorkingDirectory(QCoreApplication::applicationDirPath());
  // On failure the error text is shown and this instance keeps running, so no window is lost.
  if (!process.startDetached()) {
    show_error(this, "重启失败", "风格已保存，请手动重启。\n" + process.errorString());
    return;
  }
  // The close is queued 200 ms on this window's event loop rather than done at once.
  QTimer::singleShot(200, this, &QWidget::close);
}

}  // namespace orvel::client
