/*
 * Opens the add action for the register tab shown in a ListPage. A tab whose mode has an empty
 * form of its own gets that form. Otherwise a tab that picks residents or households gets the
 * register picker, and any other tab gets nothing. A read-only account is warned before either
 * path.
 */
#include "client/gui/lists/add_record.h"

#include <map>
#include <string>

#include "client/gui/forms/group_form.h"
#include "client/gui/forms/household_form.h"
#include "client/gui/forms/register_picker.h"
#include "client/gui/forms/resident_form.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"

namespace orvel::client {

namespace {

using NewForm = void (*)(ListPage& page);

// The empty form of each tab mode.
const std::map<std::string, NewForm>& new_forms() {
  // Built once, on the first call. The keys are tab modes, and each entry opens its form over the
  // page.
  static const std::map<std::string, NewForm> forms = {
      {"resident", [](ListPage& page) { _resident_form(page.main(), &page, {}); }},
      {"household", [](ListPage& page) { _household_form(page.main(), &page); }},
      {"house", [](ListPage& page) { _house_form(page.main(), &page); }},
      {"group", [](ListPage& page) { _group_form(page.main(), &page, Json()); }},
  };
  return forms;
}

}  // namespace

bool has_add_form(const RegisterTab& tab) {
  // True exactly when add_record has something to open for the tab.
  return new_forms().count(tab.mode) > 0 || tab.pick == "resident" || tab.pick == "household";
}

void add_record(ListPage& page) {
  if (!page.main().user().may_write) {
    show_warning(&page, "提示", "只读账号无新增权限");
    return;
  }
  const RegisterTab& tab = *page.list_kind().tab;
  auto form = new_forms().find(tab.mode);
  // When a tab has both, the mode's own form takes precedence over the picker.
  if (form != new_forms().end()) {
    form->second(page);
  } else if (has_add_form(tab)) {
    _pick_register(page.main(), &page, tab);
  }
}

}  // namespace orvel::client
