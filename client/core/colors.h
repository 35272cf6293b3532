#pragma once
// The colour set every screen takes its colours from. It is filled from the chosen theme once at
// start, before any window exists; a change of theme takes effect after a restart.

#include <QString>

namespace orvel::client {

struct ColorSet {
  QString bg;              // window and page background
  QString panel;           // cards, panels, table background
  QString ink;             // main text; dark buttons
  QString ink2;            // labels, secondary text, table headings
  QString muted;           // hints
  QString line;            // borders and separators
  QString accent;          // primary buttons, active tab, selected row
  QString accent_hover;    // hover of primary buttons
  QString accent_soft;     // secondary buttons, heading hover
  QString accent_glow;     // highlight text on the dark band
  QString sidebar;         // sidebar and login band
  QString sidebar2;        // hover and active menu button
  QString side_text;       // menu button text
  QString side_muted;      // subtitles and role on the dark band
  QString danger;          // error text
  QString stat;            // number cells of the dashboards
  QString topbar;          // top tab bar, table headings
  QString card_member;     // person card of a member
  QString card_head;       // person card of the household head
  QString card_head_line;  // border of the head's card
  QString card_deceased;   // person card of a deceased person
};

// The process's colour set (the default theme until the start-up fills it).
ColorSet& colors();

// Colours outside the set, the same in every theme.
namespace fixed_colors {
inline constexpr const char* kBandTitle = "#F4FFF9";    // title text on the dark band
inline constexpr const char* kSlogan = "#FFE8B0";       // slogan text
inline constexpr const char* kDestructive = "#8B3A3A";  // delete, deceased
inline constexpr const char* kDestructiveHover = "#6F2E2E";
inline constexpr const char* kSoftHover = "#C9E2DB";
inline constexpr const char* kDarkHover = "#122824";
}  // namespace fixed_colors

}  // namespace orvel::client
