/*
 * Seeds the shared, mutable colour set from the default theme on first use.
 */
#include "client/core/colors.h"

#include "client/core/themes.h"

namespace orvel::client {

ColorSet& colors() {
  static ColorSet set = get_theme(kDefaultThemeId).colors;
  return set;
}

}  // namespace orvel::client
