#pragma once
// The frame of every form and dialog of the client: a modal window on the page background
// holding a card with the title, a scrollable body for the fields and a footer strip with the
// dialog's primary button. Sizing follows dialog_geometry.h.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvel::client {

class DialogShell : public QDialog {
 public:
  DialogShell(QWidget* parent, const QString& title, const QString& size, bool fit);

  // The scrollable body; fields are added here from top to bottom.
  QVBoxLayout* body() const { return body_; }

  // A text field: a label (12, ink2) over an entry 34 px high, 420 px wide unless width is
  // given. The entry is named object_name.
  QLineEdit* add_field(const QString& label, const QString& object_name, int width = 420);

  // The dialog's primary button in the footer: full width, 40 px high, bold 13, accent.
  QPushButton* add_primary_button(const QString& text, const QString& object_name);

 private:
  QVBoxLayout* body_;
  QVBoxLayout* footer_;
};

// A new dialog frame (deleted when closed). size is "WIDTHxHEIGHT" (520x680 when unreadable);
// with fit the size adapts to the screen and the main page.
DialogShell* _dialog_shell(QWidget* parent, const QString& title, const QString& size = "520x680",
                           bool fit = true);

// The main page whose size caps fitted dialogs; nullptr when none is shown.
void set_dialog_main_page(QWidget* page);

}  // namespace orvel::client
