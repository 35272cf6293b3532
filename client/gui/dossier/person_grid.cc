/*
 * Lays out person cards in equal columns on a plain widget, placing each card by hand with
 * setGeometry instead of through a layout. Cards are made in batches across timer turns so a large
 * household does not freeze the window. relayout(true) places every card once the last batch is
 * in. Later resizes restart a single-shot timer, and relayout(false) does nothing unless
 * person_grid_changed reports a real difference from the layout stored in layout_.
 */
#include "client/gui/dossier/person_grid.h"

#include <QFrame>
#include <algorithm>

namespace orvel::client {

namespace {

constexpr size_t kBatch = 5;
constexpr int kFirstWidth = 300;

}  // namespace

PersonGrid::PersonGrid(size_t count, std::function<QFrame*(size_t)> make, QWidget* parent)
    : QWidget(parent), count_(count), make_(std::move(make)) {
  setObjectName("person_grid");
  resize_timer_.setSingleShot(true);
  resize_timer_.setInterval(120);
  connect(&resize_timer_, &QTimer::timeout, this, [this] { relayout(false); });
  // The first batch is deferred so the constructor returns and the grid can be shown before any
  // card is built.
  QTimer::singleShot(0, this, [this] { make_batch(); });
}

void PersonGrid::make_batch() {
  // i counts within one batch and made_ counts overall; for example, 12 cards come in batches of
  // 5, 5 and 2.
  for (size_t i = 0; i < kBatch && made_ < count_; ++i, ++made_) {
    QFrame* card = make_(made_);
    card->setParent(this);
    // A provisional width that relayout replaces once every card exists.
    card->setFixedWidth(kFirstWidth);
    card->show();
    cards_.push_back(card);
  }
  if (made_ < count_) {
    QTimer::singleShot(1, this, [this] { make_batch(); });
    return;
  }
  relayout(true);
}

void PersonGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizes before all cards are made are ignored; the forced relayout after the last batch covers
  // them.
  if (made_ == count_) resize_timer_.start();
}

void PersonGrid::relayout(bool forced) {
  CardGridLayout next = person_grid_layout(width(), window()->width());
  // layout_ is empty before the first relayout, and a forced call skips the comparison, so the
  // first layout always happens.
  if (!forced && layout_ && !person_grid_changed(*layout_, next)) return;
  layout_ = next;
  int y = next.gap;
  for (size_t row_start = 0; row_start < cards_.size(); row_start += next.columns) {
    int row_height = 0;
    size_t row_end = std::min(cards_.size(), row_start + next.columns);
    for (size_t i = row_start; i < row_end; ++i) {
      cards_[i]->setFixedWidth(next.card_width);
      // heightForWidth gives -1 when a card has no height-for-width, so sizeHint's height is used
      // then. The row takes its tallest card's height, and every card in the row is stretched to
      // it.
      row_height = std::max(row_height, cards_[i]->heightForWidth(next.card_width) > 0
                                            ? cards_[i]->heightForWidth(next.card_width)
                                            : cards_[i]->sizeHint().height());
    }
    for (size_t i = row_start; i < row_end; ++i) {
      int column = static_cast<int>(i - row_start);
      // x = gap + column × (card_width + gap); for example, with gap 8 and width 300, the third
      // card (column 2) starts at 8 + 2 × 308 = 624.
      cards_[i]->setGeometry(next.gap + column * (next.card_width + next.gap), y, next.card_width,
                             row_height);
    }
    y += row_height + next.gap;
  }
  // The minimum height covers every row plus the trailing gap, so a scroll area around the grid
  // can scroll to the last row.
  setMinimumHeight(cards_.empty() ? 0 : y);
}

}  // namespace orvel::client
