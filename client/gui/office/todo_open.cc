#include "client/gui/office/todo_open.h"

#include <QTimer>

#include "client/core/json_text.h"
#include "client/gui/dossier/dossier_window.h"
#include "client/gui/login/password_dialog.h"
#include "client/gui/main_window/main_page.h"

namespace orvel::client {

void open_todo(MainPage& main, const Json& item) {
  std::string go_to = member_text(item, "goto");
  long long ref = as_number(item.value("ref_id", Json()));
  if (go_to == "households" && ref > 0) {
    main.show_kind("households");
    MainPage* owner = &main;
    // The list comes first so that closing the dossier leaves the user among the households.
    QTimer::singleShot(300, owner, [owner, ref] { open_dossier(*owner, ref); });
    return;
  }
  if (!go_to.empty()) {
    main.show_kind(go_to);
    return;
  }
  if (member_text(item, "type") == "weak_password") {
    open_password_dialog(&main, main.user());
    return;
  }
  main.show_kind("todos");
}

}  // namespace orvel::client
