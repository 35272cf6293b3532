#pragma once
// Where a to-do leads when it is opened, from the workbench or the to-do page.

#include "base/json.h"

namespace orvel::client {

class MainPage;

// A household to-do opens the households page and, 300 ms later, that household's dossier;
// another page named by goto opens that page; a weak password without one opens the
// change-password dialog; anything else the to-do page.
void open_todo(MainPage& main, const Json& item);

}  // namespace orvel::client
