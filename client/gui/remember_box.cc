/*
 * Builds the remember check box: where can_remember_secrets() allows it, it shows text and is
 * ticked as asked; otherwise it shows unsupported_text, unticked and disabled, whatever ticked
 * says.
 */
#include "client/gui/remember_box.h"

#include <QCheckBox>

#include "crypto/remembered_secret.h"

namespace orvel::client {

QCheckBox* make_remember_box(const QString& text, const QString& unsupported_text,
                             const QString& object_name, bool ticked) {
  auto* box = new QCheckBox;
  box->setObjectName(object_name);
  if (can_remember_secrets()) {
    box->setText(text);
    box->setChecked(ticked);
  } else {
    box->setText(unsupported_text);
    box->setChecked(false);
    box->setEnabled(false);
  }
  return box;
}

}  // namespace orvel::client
