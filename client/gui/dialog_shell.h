#pragma once
// The frame of every form and dialog of the client: a modal window on the page background
// holding a card with the title, a scrollable body for the fields and, once the dialog has a
// primary button, a footer strip holding it. Sizing follows dialog_geometry.h. A record form is
// declared as a list of fields (add_form) and read and written as one JSON record.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvel::client {

// One field of a record form: the record's key (also the objectName of its widget), the label
// shown with it, and how it is entered.
struct FormField {
  enum class Kind {
    text,      // a label (12, ink2) over an entry 34 px high
    password,  // the same, masked
    choice,    // a label over a read-only choice box; the first choice is the default
    check,     // a check box carrying the label
    date,      // a text field that reads typed dates (1990.1.1, 19900101) as YYYY-MM-DD
    lines,     // a label over a plain-text box of several lines (contents, results)
  };
  std::string key{};
  QString label{};
  Kind kind = Kind::text;
  QStringList choices{};  // choice only
  int width = 420;        // the widest the entry or choice box grows, px
  bool editable = false;  // choice only: text outside the choices may be typed
};

// The fields of one record laid out in a dialog's body. Its widgets belong to the dialog: use
// the form while the dialog lives.
class RecordForm {
 public:
  // Sets each field the record names: text fields to the value as text (null: empty), a choice
  // to the value when it is offered, else to the default (an editable one shows the value as
  // typed), a check box to the value's truth. Fields the record does not name keep what they
  // hold.
  void write(const Json& record) const;

  // The record as entered, in field order: text and choice fields as their text exactly as
  // typed, check boxes as booleans.
  Json read() const;

  // The widget of key (QLineEdit, QComboBox or QCheckBox), or nullptr.
  QWidget* widget(const std::string& key) const;

  // Shows or hides the field of key with its label.
  void set_visible(const std::string& key, bool visible) const;

  // Puts the keyboard focus on the field of key (the one a refusal names).
  void focus(const std::string& key) const;

 private:
  friend class DialogShell;
  struct Entry {
    FormField field;
    QWidget* widget;
    QWidget* caption;  // nullptr for a check box
  };
  std::vector<Entry> entries_;
};

class DialogShell : public QDialog {
 public:
  DialogShell(QWidget* parent, const QString& title, const QString& size, bool fit);

  // The scrollable body; widgets added here stack from top to bottom.
  QVBoxLayout* body() const { return body_; }

  // A line of plain, wrapping text (ink2) below what the body holds: a server's text is never
  // read as markup.
  QLabel* add_text(const QString& text, const QString& object_name);

  // Lays out the fields below what the body holds, in order, and gives the form that reads and
  // writes them.
  RecordForm add_form(const std::vector<FormField>& fields);

  // The dialog's primary button in the footer: full width, 40 px high, bold 13, accent.
  QPushButton* add_primary_button(const QString& text, const QString& object_name);

  // A button of a footer row of several, left to right (a window with many actions); with
  // at_right it stands at the right end of the row. role as set_button_role (look.h).
  QPushButton* add_footer_button(const QString& text, const QString& object_name, const char* role,
                                 bool at_right = false);

 private:
  // The field's entry widget, and its caption (nullptr for a check box).
  std::pair<QWidget*, QWidget*> add_field(const FormField& field);

  QVBoxLayout* body_;
  QVBoxLayout* footer_;
  class QHBoxLayout* footer_row_ = nullptr;
};

// The usual end of a form: save is disabled and work runs on a worker; then the dialog closes
// and after runs, or the dialog stays open with what was typed, save enabled again and the
// refusal in the box "失败".
void save_and_close(DialogShell* dialog, QPushButton* save, std::function<void()> work,
                    std::function<void()> after);

// A new dialog frame (deleted when closed). size is "WIDTHxHEIGHT" (520x680 when unreadable);
// with fit the size adapts to the screen and the main page.
DialogShell* _dialog_shell(QWidget* parent, const QString& title, const QString& size = "520x680",
                           bool fit = true);

// The main page whose size caps fitted dialogs; nullptr when none is shown.
void set_dialog_main_page(QWidget* page);

}  // namespace orvel::client
