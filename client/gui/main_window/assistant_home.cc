/*
 * Builds the assistant home: a scroll area with an intro label and a CardGrid holding one card per
 * navigation card entry, each with a button that calls MainPage::show_kind for its kind. CardGrid
 * watches the scroll area's resizes and lays the cards out 100 ms after they stop. It asks
 * card_grid_layout for columns and sizes and places cards by absolute geometry. When
 * card_grid_changed reports no change, nothing moves, and cards stay hidden until their first
 * placement.
 */
#include "client/gui/main_window/assistant_home.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "client/core/card_grid.h"
#include "client/core/colors.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Places the cards row by row; re-lays them out 100 ms after the last size change, and only
// when the column count or the card width really changes.
class CardGrid : public QWidget {
 public:
  CardGrid(QWidget* page, std::vector<QFrame*> cards, std::vector<QLabel*> descriptions)
      : page_(page), cards_(std::move(cards)), descriptions_(std::move(descriptions)) {
    setObjectName("card_grid");
    // Cards become children of the grid, which owns them and places them with setGeometry instead
    // of a layout.
    for (QFrame* card : cards_) card->setParent(this);
    timer_.setSingleShot(true);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { relayout(); });
    // The grid reacts to resizes of the page widget (the scroll area), not to its own.
    page_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Restarting a running single-shot timer pushes the relayout back, so a drag of the window
    // edge lays out once, 100 ms after it stops. The event is passed on unchanged, so the page
    // still handles its resize.
    if (watched == page_ && event->type() == QEvent::Resize) timer_.start();
    return QWidget::eventFilter(watched, event);
  }

 private:
  void relayout() {
    // Both the grid width and the page width go to card_grid_layout; an empty result leaves the
    // cards where they were.
    auto layout = card_grid_layout(width(), page_->width(), static_cast<int>(cards_.size()));
    if (!layout || (current_ && !card_grid_changed(*current_, *layout))) return;
    current_ = layout;
    for (size_t i = 0; i < cards_.size(); ++i) {
      // Cards fill rows left to right: with 3 columns, index 4 lands at row 1, column 1.
      int row = static_cast<int>(i) / layout->columns;
      int column = static_cast<int>(i) % layout->columns;
      // x = gap + column × (card_width + gap): with gap 16 and card_width 300, column 2 starts at
      // 16 + 2 × 316 = 648; y works the same way with card_height.
      cards_[i]->setGeometry(layout->gap + column * (layout->card_width + layout->gap),
                             layout->gap + row * (layout->card_height + layout->gap),
                             layout->card_width, layout->card_height);
      // Fixing the description's width makes its word wrap break at wrap_width.
      descriptions_[i]->setFixedWidth(layout->wrap_width);
      cards_[i]->show();
    }
    // Ceiling division: 7 cards in 3 columns need (7 + 2) / 3 = 3 rows.
    int rows = (static_cast<int>(cards_.size()) + layout->columns - 1) / layout->columns;
    // The grid has no layout of its own, so this minimum height is what makes the content, and so
    // the scroll range, tall enough for every row.
    setMinimumHeight(layout->gap + rows * (layout->card_height + layout->gap));
  }

  QWidget* page_;
  std::vector<QFrame*> cards_;
  std::vector<QLabel*> descriptions_;
  std::optional<CardGridLayout> current_;
  QTimer timer_;
};

}  // namespace

Page build_assistant_home(MainPage& main, const std::string&) {
  const ColorSet& c = colors();
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setObjectName("assistant_home_content");
  content->setStyleSheet("#assistant_home_content { background: transparent; }");
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* intro = new QLabel("选择一项业务功能进入");
  intro->setFont(ui_font(12));
  intro->setStyleSheet(text_color_rule(c.ink2));
  layout->addWidget(intro);

  std::vector<QFrame*> cards;
  std::vector<QLabel*> descriptions;
  for (const auto& feature : main.navigation().cards) {
    auto* card = new QFrame;
    card->setObjectName(qs("card_" + feature.kind));
    card->setStyleSheet(
        QString("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
            .arg(card->objectName(), qs(feature.tone), c.line));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(18, 12, 18, 12);
    card_layout->setSpacing(4);
    auto* title = new QLabel(qs(feature.title));
    title->setFont(ui_font(18, true));
    title->setStyleSheet(text_color_rule(c.ink));
    auto* description = new QLabel(qs(feature.description));
    description->setFont(ui_font(12));
    description->setWordWrap(true);
    description->setStyleSheet(text_color_rule(c.ink2));
    auto* enter = new QPushButton("进入 →");
    enter->setObjectName(qs("enter_" + feature.kind));
    set_button_role(enter, "primary");
    std::string kind = feature.kind;
    // main is captured by reference and kind by copy; with the card as context, the connection
    // ends when the card is destroyed.
    QObject::connect(enter, &QPushButton::clicked, card, [&main, kind] { main.show_kind(kind); });
    card_layout->addWidget(title);
    card_layout->addWidget(description);
    card_layout->addStretch(1);
    card_layout->addWidget(enter, 0, Qt::AlignLeft);
    // Hidden until relayout gives it a geometry, so no card shows unplaced at the grid's origin.
    card->hide();
    cards.push_back(card);
    descriptions.push_back(description);
  }
  // The scroll area is passed as the page, so its width, not the content's, drives the column
  // count.
  layout->addWidget(new CardGrid(scroll, std::move(cards), std::move(descriptions)));
  layout->addStretch(1);
  scroll->setWidget(content);
  return Page{scroll, {}};
}

}  // namespace orvel::client
