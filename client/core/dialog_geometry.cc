/*
 * Computes a dialog's size, minimum and screen position from a "WIDTHxHEIGHT" text. It parses the
 * text, derives a minimum, and then, only with fit, caps the size against the main page and the
 * screen and centres it.
 */
#include "client/core/dialog_geometry.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace orvel::client {

namespace {

bool parse_positive(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole part must be digits giving a value above zero; "600 x400" fails on the space, so the
  // caller falls back to 520x680.
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

Size parse_dialog_size(const std::string& text) {
  std::string trimmed = trim(text);
  auto x = trimmed.find('x');
  Size size;
  if (x != std::string::npos &&
      parse_positive(std::string_view(trimmed).substr(0, x), size.width) &&
      parse_positive(std::string_view(trimmed).substr(x + 1), size.height)) {
    return size;
  }
  return {520, 680};
}

Size dialog_minimum(Size preferred) {
  Size minimum;
  // Example: preferred 520x680 gives minimum width min(360, 520) = 360 and height min(480, 680) =
  // 480.
  minimum.width = std::min(preferred.width < 560 ? 360 : 640, preferred.width);
  minimum.height =
      preferred.height < 480 ? std::max(preferred.height, 360) : std::min(480, preferred.height);
  return minimum;
}

DialogGeometry dialog_geometry(const std::string& size_text, bool fit, Size screen,
                               Size main_page) {
  Size preferred = parse_dialog_size(size_text);
  Size minimum = dialog_minimum(preferred);
  DialogGeometry geometry;
  if (!fit) {
    geometry.size = preferred;
    geometry.minimum = minimum;
    return geometry;
  }
  if (screen.width <= 0 || screen.height <= 0) screen = {1366, 768};
  if (main_page.width >= 600 && main_page.height >= 400) {
    preferred.width = std::min(preferred.width, main_page.width * 94 / 100);
    preferred.height = std::min(preferred.height, main_page.height * 92 / 100);
  }
  // Each upper bound is raised to at least the minimum, so std::clamp never receives a low bound
  // above its high bound.
  Size largest{std::max(screen.width - 48, minimum.width),
               std::max(screen.height - 72, minimum.height)};
  geometry.size = {std::clamp(preferred.width, minimum.width, largest.width),
                   std::clamp(preferred.height, minimum.height, largest.height)};
  geometry.x = std::max(0, (screen.width - geometry.size.width) / 2);
  // Example: a 1366x768 screen and a 520x680 size give x = (1366-520)/2 = 423 and y = (768-680)/2
  // - 10 = 34.
  geometry.y = std::max(0, (screen.height - geometry.size.height) / 2 - 10);
  geometry.minimum = {std::min(minimum.width, geometry.size.width),
                      std::min(minimum.height, geometry.size.height)};
  return geometry;
}

}  // namespace orvel::client
