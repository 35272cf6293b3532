#pragma once
// The arithmetic of the assistant menu's responsive card grid.

#include <optional>

namespace orvel::client {

struct CardGridLayout {
  int columns = 1;
  int card_width = 220;
  int card_height = 148;
  int gap = 14;
  int wrap_width = 180;  // where a card's description wraps
};

// The layout for count cards in a grid grid_width px wide (when that is below 80 px, not yet
// laid out, the page width less 40, at least 220): as many columns of at least 220 px as fit
// with 14 px gaps (at least 1, at most count), cards as wide as the columns allow, kept
// between 220 and 320 px. Nothing when there are no cards.
std::optional<CardGridLayout> card_grid_layout(int grid_width, int page_width, int count);

// A new layout is worth making only when the column count changes or the card width changes by
// 6 px or more.
bool card_grid_changed(const CardGridLayout& before, const CardGridLayout& after);

}  // namespace orvel::client
