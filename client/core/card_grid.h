#pragma once
// The arithmetic of the responsive card grids: the assistant menu's feature cards and the
// person cards of the household dossier and the person card.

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

// The layout of person cards in a grid grid_width px wide (when that is below 60 px, not yet
// laid out, the window width less 80, at least 280): as many columns of at least 280 px as fit
// with 8 px gaps, at least 1 and at most 4, cards kept between 280 and 400 px wide.
CardGridLayout person_grid_layout(int grid_width, int window_width);

// A new layout of person cards is made only when the column count changes or the card width
// changes by 8 px or more.
bool person_grid_changed(const CardGridLayout& before, const CardGridLayout& after);

}  // namespace orvel::client
