#include "client/core/card_grid.h"

#include <algorithm>
#include <cstdlib>

namespace orvel::client {

namespace {

// Columns of at least min_card px with gap px between and around them, at most max_columns;
// cards as wide as the columns allow, kept between min_card and max_card.
CardGridLayout grid_of(int width, int min_card, int max_card, int gap, int max_columns) {
  CardGridLayout layout;
  layout.columns = std::min(std::max(1, (width + gap) / (min_card + gap)), max_columns);
  layout.card_width =
      std::clamp((width - gap * (layout.columns + 1)) / layout.columns, min_card, max_card);
  layout.gap = gap;
  return layout;
}

bool changed_by(const CardGridLayout& before, const CardGridLayout& after, int px) {
  return before.columns != after.columns || std::abs(before.card_width - after.card_width) >= px;
}

}  // namespace

std::optional<CardGridLayout> card_grid_layout(int grid_width, int page_width, int count) {
  if (count <= 0) return std::nullopt;
  int width = grid_width < 80 ? std::max(page_width - 40, 220) : grid_width;
  CardGridLayout layout = grid_of(width, 220, 320, 14, count);
  layout.wrap_width = std::max(layout.card_width - 40, 120);
  return layout;
}

bool card_grid_changed(const CardGridLayout& before, const CardGridLayout& after) {
  return changed_by(before, after, 6);
}

CardGridLayout person_grid_layout(int grid_width, int window_width) {
  int width = grid_width < 60 ? std::max(window_width - 80, 280) : grid_width;
  return grid_of(width, 280, 400, 8, 4);
}

bool person_grid_changed(const CardGridLayout& before, const CardGridLayout& after) {
  return changed_by(before, after, 8);
}

}  // namespace orvel::client
