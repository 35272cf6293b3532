#include "client/core/card_grid.h"

#include <algorithm>
#include <cstdlib>

namespace orvel::client {

std::optional<CardGridLayout> card_grid_layout(int grid_width, int page_width, int count) {
  if (count <= 0) return std::nullopt;
  constexpr int kMinCard = 220, kMaxCard = 320, kGap = 14;
  int width = grid_width < 80 ? std::max(page_width - 40, kMinCard) : grid_width;
  CardGridLayout layout;
  layout.columns = std::min(std::max(1, (width + kGap) / (kMinCard + kGap)), count);
  layout.card_width =
      std::clamp((width - kGap * (layout.columns + 1)) / layout.columns, kMinCard, kMaxCard);
  layout.gap = kGap;
  layout.wrap_width = std::max(layout.card_width - 40, 120);
  return layout;
}

bool card_grid_changed(const CardGridLayout& before, const CardGridLayout& after) {
  return before.columns != after.columns || std::abs(before.card_width - after.card_width) >= 6;
}

}  // namespace orvel::client
