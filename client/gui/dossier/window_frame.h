#pragma once
// What the dossier and the person card windows share: their frame, sized on the main page,
// its loading line with a retry button, sections, lines, and the card actions of a household.

#include <QString>
#include <functional>
#include <string>

#include "base/json.h"
#include "client/gui/dossier/person_card.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orvel::client {

class DialogShell;
class MainPage;

// A window of 92% of the main page's width and 90% of its height (the page counted as at
// least 1100 × 700), not modal, showing "加载中…".
DialogShell* big_window(MainPage& main, const QString& title, const char* name);

// The loading line of a window: "加载中…", or a failure with "重试" that runs retry.
class LoadingLine {
 public:
  LoadingLine(DialogShell* window, std::function<void()> retry);
  void loading();
  void failed(const std::string& text);
  void hide();

 private:
  QWidget* row_;
  QLabel* text_;
  QPushButton* retry_;
};

// A section heading (bold 14, accent) and a line of text (plain, wrapping) added to layout.
QLabel* add_section(QVBoxLayout* layout, const QString& title);
QLabel* add_text_line(QVBoxLayout* layout, const std::string& text);

// What the cards of household members do: open another card, edit (writers, the living),
// revive (writers, the deceased); refresh runs after an edit or revival.
CardActions member_actions(MainPage& main, QWidget* window, std::function<void()> refresh);

}  // namespace orvel::client
