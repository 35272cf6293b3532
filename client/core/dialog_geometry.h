#pragma once
// The sizing rules of the client's dialog frame, apart from any window.

#include <string>

namespace orvel::client {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct DialogGeometry {
  Size size;     // the window's size
  Size minimum;  // its minimum size
  int x = 0;     // top-left corner on the screen (centred, raised 10 px)
  int y = 0;
};

// The preferred size from a "WIDTHxHEIGHT" text; 520x680 when it cannot be read.
Size parse_dialog_size(const std::string& text);

// The minimum for a preferred size: width 360 below 560, else 640, never above the preferred
// width; height the larger of the preferred one and 360 below 480, else the smaller of 480 and
// the preferred one.
Size dialog_minimum(Size preferred);

// Where and how large the dialog opens. With fit, the preferred size is capped at 94% × 92% of
// the main page when that is at least 600×400, and everything is kept within the screen less
// 48 × 72 px (never below the minimum); the minimum becomes the smaller of minimum and size.
// Without fit: exactly the preferred size and minimum. A screen of 0×0 counts as 1366×768; a
// main page of 0×0 means there is none.
DialogGeometry dialog_geometry(const std::string& size_text, bool fit, Size screen, Size main_page);

}  // namespace orvel::client
