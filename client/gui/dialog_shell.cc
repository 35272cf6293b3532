/*
 * Builds the client's modal dialog frame and the record forms inside it. The DialogShell
 * constructor sizes the window from the size text, the screen and the remembered main page. It
 * then lays out a card holding the title, a scroll area whose body layout ends in a stretch, and a
 * footer that stays hidden until a button is added. add_field, add_text and add_form insert
 * widgets just above that stretch, so content stacks from the top. RecordForm keeps each field
 * beside its widget and caption and moves values between those widgets and a JSON object, and
 * save_and_close ties a primary button to a background task.
 */
#include "client/gui/dialog_shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/colors.h"
#include "client/core/dialog_geometry.h"
#include "base/typed_date.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// One guarded pointer shared by every dialog; QPointer becomes null when the page widget is
// destroyed, so a dialog never measures a page that is gone.
QPointer<QWidget>& main_page() {
  static QPointer<QWidget> page;
  return page;
}

Size size_of(const QSize& size) {
  return {size.width(), size.height()};
}

}  // namespace

void set_dialog_main_page(QWidget* page) {
  // Dialogs read this page's size only when they are built; passing nullptr makes later dialogs
  // hand an empty page size to dialog_geometry.
  main_page() = page;
}

DialogShell::DialogShell(QWidget* parent, const QString& title, const QString& size, bool fit)
    : QDialog(parent) {
  const ColorSet& c = colors();
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  setStyleSheet(QString("QDialog { background: %1; }").arg(c.bg));

  // Without a parent the primary screen is used, and if there is no screen an empty rectangle
  // reaches dialog_geometry as 0 by 0.
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  QRect screen_rect = screen ? screen->geometry() : QRect();
  QWidget* page = main_page();
  DialogGeometry geometry = dialog_geometry(ss(size), fit, size_of(screen_rect.size()),
                                            page ? size_of(page->size()) : Size{});
  resize(geometry.size.width, geometry.size.height);
  setMinimumSize(geometry.minimum.width, geometry.minimum.height);
  // Only a fitted dialog is placed. geometry.x and geometry.y are offsets from the screen's
  // top-left corner, so a screen at (1920,0) with x=300 and y=100 puts the window at (2220,100).
  if (fit) move(screen_rect.topLeft() + QPoint(geometry.x, geometry.y));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 14);
  auto* card = new QFrame(this);
  card->setObjectName("dialog_card");
  style_panel(card, 14);
  outer->addWidget(card);

  auto* card_layout = new QVBoxLayout(card);
  card_layout->setContentsMargins(20, 16, 20, 0);
  card_layout->setSpacing(10);
  auto* heading = new QLabel(title, card);
  heading->setObjectName("dialog_title");
  heading->setFont(ui_font(16, true));
  heading->setStyleSheet(text_color_rule(c.ink));
  card_layout->addWidget(heading);

  auto* scroll = new QScrollArea(card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body_widget = new QWidget(scroll);
  body_widget->setObjectName("dialog_body");
  body_widget->setStyleSheet("#dialog_body { background: transparent; }");
  body_ = new QVBoxLayout(body_widget);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(8);
  // This stretch stays the body's last item. Every add inserts at count()-1, just before it, so
  // the fields keep to the top and spare height collects below them.
  body_->addStretch(1);
  scroll->setWidget(body_widget);
  card_layout->addWidget(scroll, 1);

  auto* footer = new QWidget(card);
  // 64 px less the 12 px top and bottom margins leaves exactly the 40 px of the primary button,
  // with room to spare for the 36 px footer row.
  footer->setFixedHeight(64);
  // A window with nothing to confirm (a read-only list) has no footer strip.
  footer->hide();
  footer_ = new QVBoxLayout(footer);
  footer_->setContentsMargins(0, 12, 0, 12);
  card_layout->addWidget(footer);
}

std::pair<QWidget*, QWidget*> DialogShell::add_field(const FormField& field) {
  // Fields stack above the closing stretch of the body.
  auto add = [this](QWidget* widget) { body_->insertWidget(body_->count() - 1, widget); };
  QString name = qs(field.key);
  // A check box carries its own label, so it gets no caption and the caller receives nullptr as
  // the second value.
  if (field.kind == FormField::Kind::check) {
    auto* box = new QCheckBox(field.label);
    box->setObjectName(name);
    box->setFont(ui_font(12));
    add(box);
    return {box, nullptr};
  }
  auto* caption = new QLabel(field.label);
  caption->setFont(ui_font(12));
  caption->setStyleSheet(text_color_rule(colors().ink2));
  QWidget* entry = nullptr;
  if (field.kind == FormField::Kind::choice) {
    auto* box = new QComboBox;
    box->addItems(field.choices);
    // The choice box gets its name, height, width cap and caption buddy further down, together
    // with the line edits.
    box->setEditable(field.editable);
    entry = box;
  } else if (field.kind == FormField::Kind::lines) {
    // The lines kind returns early because it takes a 100 px height instead of the shared 34 px.
    auto* box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setFixedHeight(100);
    box->setMaximumWidth(field.width);
    // Tab moves to the next field instead of typing a tab character into the text.
    box->setTabChangesFocus(true);
    caption->setBuddy(box);
    add(caption);
    add(box);
    return {box, caption};
  } else {
    auto* line = new QLineEdit;
    if (field.kind == FormField::Kind::password) line->setEchoMode(QLineEdit::Password);
    if (field.kind == FormField::Kind::date) {
      line->setPlaceholderText("如 1990-01-01，也可输入 1990.1.1 或 19900101");
      // A date typed in another form is shown in the one form the register keeps.
      QObject::connect(line, &QLineEdit::editingFinished, line, [line] {
        // When typed_date cannot read the text it yields nothing, and the text stays as typed so
        // the user can correct it.
        if (auto date = typed_date(ss(line->text()))) line->setText(qs(*date));
      });
    }
    entry = line;
  }
  // Each entry that reaches here, choice or line, gets the shared object name, the 34 px height
  // and the width cap. The caption's buddy sends the caption's mnemonic to the entry.
  entry->setObjectName(name);
  entry->setFixedHeight(34);
  entry->setMaximumWidth(field.width);  // narrower dialogs shrink it rather than scroll sideways
  caption->setBuddy(entry);
  add(caption);
  add(entry);
  return {entry, caption};
}

QLabel* DialogShell::add_text(const QString& text, const QString& object_name) {
  auto* line = new QLabel(text);
  line->setObjectName(object_name);
  line->setWordWrap(true);
  line->setTextFormat(Qt::PlainText);
  line->setStyleSheet(text_color_rule(colors().ink2));
  body_->insertWidget(body_->count() - 1, line);
  return line;
}

RecordForm DialogShell::add_form(const std::vector<FormField>& fields) {
  RecordForm form;
  // Entries keep the order of fields, so read builds its keys in that order and lookups by key
  // find the first field with that key.
  for (const auto& field : fields) {
    auto [widget, caption] = add_field(field);
    form.entries_.push_back({field, widget, caption});
  }
  return form;
}

void RecordForm::write(const Json& record) const {
  // A record that is not an object, such as null or an array, changes nothing.
  if (!record.is_object()) return;
  for (const auto& [field, widget, caption] : entries_) {
    auto it = record.find(field.key);
    if (it == record.end()) continue;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
      line->setText(qs(json_text(*it)));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      box->setPlainText(qs(json_text(*it)));
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
      QString text = qs(json_text(*it));
      // findText matches whole item text. A value in the list is selected. A value not in the list
      // is typed into an editable box. Otherwise index -1 is clamped to 0, the first choice: with
      // choices {"a","b"} and value "c", "a" is selected.
      int index = box->findText(text);
      if (index < 0 && box->isEditable()) {
        box->setEditText(text);
      } else {
        box->setCurrentIndex(std::max(0, index));
      }
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      check->setChecked(truthy(*it));
    }
  }
}

Json RecordForm::read() const {
  // Starting from an empty object means a form without fields reads as {} rather than null. A
  // widget that matches none of the four casts adds no key.
  Json record = Json::object();
  for (const auto& [field, widget, caption] : entries_) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
      record[field.key] = ss(line->text());
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      record[field.key] = ss(box->toPlainText());
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
      record[field.key] = ss(box->currentText());
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      // Check boxes give JSON booleans, not text.
      record[field.key] = check->isChecked();
    }
  }
  return record;
}

QWidget* RecordForm::widget(const std::string& key) const {
  for (const auto& [field, widget, caption] : entries_) {
    // When two fields share a key, the first one wins.
    if (field.key == key) return widget;
  }
  return nullptr;
}

void RecordForm::set_visible(const std::string& key, bool visible) const {
  for (const auto& [field, widget, caption] : entries_) {
    // Unlike widget(), this loop shows or hides every entry with the key, not just the first.
    if (field.key != key) continue;
    widget->setVisible(visible);
    if (caption) caption->setVisible(visible);
  }
}

void RecordForm::focus(const std::string& key) const {
  if (QWidget* entry = widget(key)) {
    entry->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the user replace a refused value by typing straight away.
    if (auto* line = qobject_cast<QLineEdit*>(entry)) line->selectAll();
  }
}

QPushButton* DialogShell::add_primary_button(const QString& text, const QString& object_name) {
  auto* button = new QPushButton(text);
  button->setObjectName(object_name);
  button->setFixedHeight(40);
  button->setFont(ui_font(13, true));
  // Being the default button, it is pressed by Enter anywhere in the dialog.
  button->setDefault(true);
  set_button_role(button, "primary");
  footer_->addWidget(button);
  // The footer widget has been hidden since construction; the first button shows it.
  footer_->parentWidget()->show();
  return button;
}

QPushButton* DialogShell::add_footer_button(const QString& text, const QString& object_name,
                                            const char* role, bool at_right) {
  // The row is made on first use: it starts as a single stretch, is added to the footer, and the
  // footer is then shown.
  if (!footer_row_) {
    footer_row_ = new QHBoxLayout;
    footer_row_->setSpacing(8);
    footer_row_->addStretch(1);
    footer_->addLayout(footer_row_);
    footer_->parentWidget()->show();
  }
  auto* button = new QPushButton(text);
  button->setObjectName(object_name);
  button->setFixedHeight(36);
  button->setFont(ui_font(11, true));
  set_button_role(button, role);
  // A narrow window may not squeeze a button's text away.
  button->setMinimumWidth(button->sizeHint().width());
  // The stretch divides the row: buttons before it stand left, after it right.
  int stretch = 0;
  while (footer_row_->itemAt(stretch) && footer_row_->itemAt(stretch)->widget()) ++stretch;
  footer_row_->insertWidget(at_right ? footer_row_->count() : stretch, button);
  return button;
}

void save_and_close(DialogShell* dialog, QPushButton* save, std::function<void()> work,
                    std::function<void()> after) {
  // The button is disabled before the task starts, so a second click cannot begin another save
  // while the first one runs.
  save->setEnabled(false);
  run_task(
      dialog, std::move(work),
      [dialog, after] {
        // accept runs first, so after runs with the dialog already accepted.
        dialog->accept();
        if (after) after();
      },
      [dialog, save](const std::string& text) {
        // On failure the dialog and its typed values stay as they are; only the button is enabled
        // again.
        save->setEnabled(true);
        show_error(dialog, "失败", qs(text));
      });
}

DialogShell* _dialog_shell(QWidget* parent, const QString& title, const QString& size, bool fit) {
  return new DialogShell(parent, title, size, fit);
}

}  // namespace orvel::client
