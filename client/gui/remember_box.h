#pragma once
// The "记住本机" check box of the dialogs that can remember a password for this PC's user.
// Where the system cannot protect a remembered password (remembered_secret.h) nothing would be
// remembered: the box then says so, stays unticked and cannot be ticked, rather than promise
// what never happens.

#include <QString>

class QCheckBox;

namespace orvel::client {

// A check box named object_name: text, ticked when ticked; where nothing can be remembered,
// unsupported_text instead, unticked and disabled.
QCheckBox* make_remember_box(const QString& text, const QString& unsupported_text,
                             const QString& object_name, bool ticked);

}  // namespace orvel::client
