/*
 * Builds the parts that the dossier and person card windows share. big_window sizes a non-modal
 * DialogShell from the main page. LoadingLine puts a status row at the very top of that window's
 * body; it shows the loading state, or a failure with a retry button that switches back to loading
 * and calls the given retry. add_section and add_text_line append styled plain-text labels, and
 * member_actions builds the card callbacks that open, edit, revive or bind a resident.
 */
#include "client/gui/dossier/window_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/colors.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/forms/resident_dialogs.h"
#include "client/gui/forms/resident_form.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/party/branch_binding.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

DialogShell* big_window(MainPage& main, const QString& title, const char* name) {
  // The main page counts as at least 1100 wide and 700 high: a page 1000 × 600 gives 1100 × 0.92 =
  // 1012 by 700 × 0.90 = 630.
  int width = static_cast<int>(std::max(main.width(), 1100) * 0.92);
  int height = static_cast<int>(std::max(main.height(), 700) * 0.90);
  DialogShell* window = _dialog_shell(&main, title, QString("%1x%2").arg(width).arg(height));
  window->setObjectName(name);
  // Several may be open at once, beside the main window.
  window->setWindowModality(Qt::NonModal);
  return window;
}

// The row starts visible in its loading state; the retry button stays hidden until failed is
// called.
LoadingLine::LoadingLine(DialogShell* window, std::function<void()> retry) {
  row_ = new QWidget;
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 0);
  text_ = new QLabel("加载中…");
  text_->setObjectName("window_status");
  // Plain text, so that a server message shown after "加载失败：" is never read as rich text.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  retry_ = new QPushButton("重试");
  retry_->setObjectName("window_retry");
  set_button_role(retry_, "soft");
  retry_->hide();
  layout->addWidget(text_, 1);
  layout->addWidget(retry_);
  // Index 0 keeps the status row above everything else in the body, whenever the rest is added.
  window->body()->insertWidget(0, row_);
  // The slot calls loading on this object, so the LoadingLine must stay alive as long as row_. The
  // retry button is hidden again before retry runs.
  QObject::connect(retry_, &QPushButton::clicked, row_, [this, retry] {
    loading();
    retry();
  });
}

void LoadingLine::loading() {
  row_->show();
  retry_->hide();
  text_->setText("加载中…");
  text_->setStyleSheet(text_color_rule(colors().muted));
}

void LoadingLine::failed(const std::string& text) {
  row_->show();
  retry_->show();
  text_->setText(qs("加载失败：" + text));
  text_->setStyleSheet(text_color_rule(colors().danger));
}

void LoadingLine::hide() {
  row_->hide();
}

QLabel* add_section(QVBoxLayout* layout, const QString& title) {
  auto* heading = new QLabel(title);
  heading->setObjectName("section_title");
  heading->setTextFormat(Qt::PlainText);
  heading->setFont(ui_font(14, true));
  heading->setStyleSheet(text_color_rule(colors().accent));
  layout->addWidget(heading);
  return heading;
}

QLabel* add_text_line(QVBoxLayout* layout, const std::string& text) {
  auto* line = new QLabel(qs(text));
  line->setObjectName("window_line");
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setFont(ui_font(11));
  line->setStyleSheet(text_color_rule(colors().ink));
  // Selectable, so that the user can copy a value out of a line.
  line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(line);
  return line;
}

CardActions member_actions(MainPage& main, QWidget* window, std::function<void()> refresh) {
  MainPage* owner = &main;
  CardActions actions;
  // The current window closes first, and the resident's card opens in its place.
  actions.open_card = [owner, window](long long rid) {
    window->close();
    open_resident_card(*owner, rid);
  };
  // For read-only users, edit, revive and bind_branch are left unset, and only open_card is filled
  // in.
  if (main.user().may_write) {
    actions.edit = [owner, window, refresh](long long rid) {
      edit_resident_dialog(*owner, window, rid, refresh);
    };
    actions.revive = [owner, window, refresh](long long rid) {
      revive_resident_dialog(*owner, window, rid, refresh);
    };
    actions.bind_branch = [owner, window, refresh](long long rid) {
      open_branch_binding(*owner, window, rid, refresh);
    };
  }
  return actions;
}

}  // namespace orvel::client
