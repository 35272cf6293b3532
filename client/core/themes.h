#pragma once
// The nine colour themes and the stored choice among them (client_settings.json keys theme_id
// and theme_gov_v12).

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "client/core/colors.h"

namespace orvel::client {

inline constexpr const char* kDefaultThemeId = "yinxin";

struct Theme {
  std::string id;
  QString name;
  QString description;
  std::array<QString, 4> swatch;  // the four colours shown on the theme's card
  ColorSet colors;
};

// The themes in display order, the default first.
const std::vector<Theme>& list_themes();

// The theme with this id; an unknown id gives the default theme.
const Theme& get_theme(const std::string& id);

// The stored theme id. A file that predates the current theme set (theme_gov_v12 not set) is
// moved to the default theme first; an unknown stored id gives the default.
std::string get_theme_id();

// Stores id (the default when unknown) with theme_gov_v12 = 1. Throws std::runtime_error when
// the settings file cannot be written.
void set_theme_id(const std::string& id);

// Copies every colour of the theme into set.
void apply_theme_to(ColorSet& set, const std::string& id);

}  // namespace orvel::client
