#pragma once
// The shared look of every screen, defined once: fonts with their fallbacks, the application's
// palette and style sheet from the colour set (button roles, table style), and the helpers
// pages use instead of colours of their own.

#include <QFont>
#include <QString>

class QAbstractItemView;
class QApplication;
class QPushButton;
class QWidget;

namespace orvel::client {

// The UI font ("Microsoft YaHei UI", falling back to "Noto Sans CJK SC" where it is missing),
// point sizes 9-18.
QFont ui_font(int size, bool bold = false);

// The display font for page titles and brand texts ("等线", falling back to the UI font),
// bold, sizes 16-36.
QFont display_font(int size, bool bold = true);

// Installs palette, default font and style sheet on the application. Call after the colour set
// is filled and before any page is built.
void install_look(QApplication& app);

// Button looks: "primary" (accent, white bold text), "soft" (accent_soft), "dark" (ink, white
// text), "danger" (delete, deceased) and "plain" (white with a line border).
void set_button_role(QPushButton* button, const char* role);

// A button of role with the UI font at size (bold when asked) and its objectName.
QPushButton* make_button(const QString& text, const QString& object_name, const char* role,
                         int size = 10, bool bold = false);

// The table style for a list: flat, rows 36 px high, UI font 10, bold headings, whole rows
// selected.
void style_table(QAbstractItemView* view);

// A rounded panel (background panel, 1 px border line) for a page or card.
void style_panel(QWidget* widget, int radius);

// A label colour from the set, as a style sheet rule.
QString text_color_rule(const QString& color);

}  // namespace orvel::client
