/*
 * Builds the application-wide look from the colour set. Two font family lists feed ui_font and
 * display_font, and install_look sets the Fusion style, a palette and a style sheet. The sheet's
 * colours are read from colors() when install_look runs, so the set must be filled by then. The
 * button and table helpers give widgets the properties and settings the sheet's selectors match. A
 * role property only takes effect once the button's style is polished again, which set_button_role
 * does.
 */
#include "client/gui/look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include "client/core/colors.h"

namespace orvel::client {

namespace {

// A font takes the first installed family in its list, so later entries are fallbacks.
const QStringList kUiFamilies = {"Microsoft YaHei UI", "Noto Sans CJK SC", "Noto Sans CJK"};
// After "等线" the list repeats the UI families, so display text falls back to the UI font.
const QStringList kDisplayFamilies = {"等线", "Microsoft YaHei UI", "Noto Sans CJK SC",
                                      "Noto Sans CJK"};

QFont font_from(const QStringList& families, int size, bool bold) {
  QFont font;
  font.setFamilies(families);
  font.setPointSize(size);
  font.setBold(bold);
  return font;
}

// Placeholders are filled in two arg calls, nine strings and then four. The first call replaces %1
// to %9 everywhere they occur, for example %3 and %5 also in the "plain" rule. The second call
// then replaces %10 to %13, the lowest placeholders left.
QString style_sheet() {
  const ColorSet& c = colors();
  return QString(R"(
QPushButton { padding: 6px 14px; border-radius: 8px; }
QPushButton[role="primary"] { background: %1; color: white; border: none; font-weight: bold; }
QPushButton[role="primary"]:hover { background: %2; }
QPushButton[role="primary"]:disabled { background: %3; color: white; }
QPushButton[role="soft"] { background: %4; color: %5; border: none; }
QPushButton[role="soft"]:hover { background: %6; }
QPushButton[role="dark"] { background: %7; color: white; border: none; }
QPushButton[role="dark"]:hover { background: %8; }
QPushButton[role="danger"] { background: %9; color: white; border: none; }
QPushButton[role="danger"]:hover { background: %10; }
QPushButton[role="plain"] { background: white; color: %5; border: 1px solid %3; }
QLineEdit, QComboBox, QTextEdit, QPlainTextEdit { background: %11; color: %7;
  border: 1px solid %3; border-radius: 6px; padding: 4px 8px; }
QLineEdit:read-only { background: %12; }
QTableView, QTreeView { border: none; background: %11; color: %7; outline: 0;
  gridline-color: transparent; selection-background-color: %1; selection-color: white; }
QTableView::item:selected, QTreeView::item:selected { background: %1; color: white; }
QTreeView::item { height: 36px; }
QHeaderView { border: none; background: %13; }
QHeaderView::section { background: %13; color: %5; padding: 10px 12px; border: none;
  font-weight: bold; }
QHeaderView::section:hover { background: %4; }
QScrollArea { border: none; background: transparent; }
)")
      .arg(c.accent, c.accent_hover, c.line, c.accent_soft, c.ink2,
           QString(fixed_colors::kSoftHover), c.ink, QString(fixed_colors::kDarkHover),
           QString(fixed_colors::kDestructive))
      .arg(QString(fixed_colors::kDestructiveHover), c.panel, c.bg, c.topbar);
}

}  // namespace

QFont ui_font(int size, bool bold) {
  return font_from(kUiFamilies, size, bold);
}

QFont display_font(int size, bool bold) {
  return font_from(kDisplayFamilies, size, bold);
}

void install_look(QApplication& app) {
  const ColorSet& c = colors();
  QApplication::setStyle("Fusion");  // light and the same on every system
  // The palette covers what the sheet does not restyle; Highlight uses the accent so selections in
  // unstyled views match the sheet's selection colour.
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(c.bg));
  palette.setColor(QPalette::WindowText, QColor(c.ink));
  palette.setColor(QPalette::Base, QColor(c.panel));
  palette.setColor(QPalette::AlternateBase, QColor(c.topbar));
  palette.setColor(QPalette::Text, QColor(c.ink));
  palette.setColor(QPalette::Button, QColor(c.panel));
  palette.setColor(QPalette::ButtonText, QColor(c.ink));
  palette.setColor(QPalette::Highlight, QColor(c.accent));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(c.panel));
  palette.setColor(QPalette::ToolTipText, QColor(c.ink));
  palette.setColor(QPalette::PlaceholderText, QColor(c.muted));
  QApplication::setPalette(palette);
  // Size 10 becomes the default for every widget that sets no font of its own.
  QApplication::setFont(ui_font(10));
  app.setStyleSheet(style_sheet());
}

// The button is created without a parent; adding it to a layout or widget hands over ownership.
QPushButton* make_button(const QString& text, const QString& object_name, const char* role,
                         int size, bool bold) {
  auto* button = new QPushButton(text);
  button->setObjectName(object_name);
  button->setFont(ui_font(size, bold));
  set_button_role(button, role);
  return button;
}

// The sheet's QPushButton[role=...] selectors are matched when the style polishes the widget.
// Unpolish then polish applies them again, so a role changed on a button already shown takes its
// new look. A role no rule names keeps only the general QPushButton padding and radius.
void set_button_role(QPushButton* button, const char* role) {
  button->setProperty("role", role);
  button->setCursor(Qt::PointingHandCursor);
  button->style()->unpolish(button);
  button->style()->polish(button);
}

// Row selection and no frame apply to any view. The header settings depend on the concrete class,
// and a view that is neither a QTableView nor a QTreeView gets only the common part.
void style_table(QAbstractItemView* view) {
  view->setFont(ui_font(10));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setFrameShape(QFrame::NoFrame);
  if (auto* table = qobject_cast<QTableView*>(view)) {
    table->setShowGrid(false);
    table->verticalHeader()->setVisible(false);
    // Equal minimum and default section sizes keep every row at 36 px; for trees the sheet's
    // QTreeView::item height does the same.
    table->verticalHeader()->setMinimumSectionSize(36);
    table->verticalHeader()->setDefaultSectionSize(36);
    table->horizontalHeader()->setFont(ui_font(10, true));
    table->horizontalHeader()->setHighlightSections(false);
  } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
    tree->setUniformRowHeights(true);
    // Without root decoration a flat tree shows no expand indentation and reads like a table.
    tree->setRootIsDecorated(false);
    tree->header()->setFont(ui_font(10, true));
  }
}

// The rule is scoped by the widget's object name, so it must be set before calling and the border
// is not inherited by children. WA_StyledBackground makes a plain QWidget paint the sheet
// background.
void style_panel(QWidget* widget, int radius) {
  const ColorSet& c = colors();
  widget->setAttribute(Qt::WA_StyledBackground, true);
  widget->setStyleSheet(
      QString("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
          .arg(widget->objectName(), c.panel, c.line)
          .arg(radius));
}

// The transparent background keeps a label from painting its own box over the panel behind it.
QString text_color_rule(const QString& color) {
  return QString("color: %1; background: transparent;").arg(color);
}

}  // namespace orvel::client
