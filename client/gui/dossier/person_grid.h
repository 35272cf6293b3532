#pragma once
// Person cards in a responsive grid: made five at a time, one batch per turn of the event loop,
// then laid out in equal columns; laid out again only when a resize changes the column count
// or the card width by 8 px or more, 120 ms after the last resize.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "client/core/card_grid.h"

class QFrame;

namespace orvel::client {

class PersonGrid : public QWidget {
 public:
  // make builds the card of one index; count cards in all.
  PersonGrid(size_t count, std::function<QFrame*(size_t)> make, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void make_batch();
  void relayout(bool forced);

  size_t count_;
  std::function<QFrame*(size_t)> make_;
  size_t made_ = 0;
  std::vector<QFrame*> cards_;
  std::optional<CardGridLayout> layout_;
  QTimer resize_timer_;
};

}  // namespace orvel::client
