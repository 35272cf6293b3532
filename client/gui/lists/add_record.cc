#include "client/gui/lists/add_record.h"

#include <map>
#include <string>

#include "client/gui/forms/group_form.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"

namespace orvel::client {

namespace {

using NewForm = void (*)(ListPage& page);

// The tab modes whose form this build has.
const std::map<std::string, NewForm>& new_forms() {
  static const std::map<std::string, NewForm> forms = {
      {"group", [](ListPage& page) { _group_form(page.main(), &page, Json()); }},
  };
  return forms;
}

}  // namespace

bool has_add_form(const std::string& mode) {
  return new_forms().count(mode) > 0;
}

void add_record(ListPage& page) {
  if (!page.main().user().may_write) {
    show_warning(&page, "提示", "只读账号无新增权限");
    return;
  }
  // Only lists whose mode has a form offer the add button.
  new_forms().at(page.list_kind().tab->mode)(page);
}

}  // namespace orvel::client
