/*
 * Opens a household search dialog and, on "用此户户主作为组长", hands the selected household's record to
 * the caller and closes.
 */
#include "client/gui/forms/leader_picker.h"

#include <QPushButton>

#include "client/core/calls/households.h"
#include "client/core/group_data.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/search_list.h"
#include "client/gui/message_box.h"

namespace orvel::client {

// The search list performs the loading and drawing. This function adds only the button, which
// reads the current selection.
void pick_leader(QWidget* parent, std::function<void(const Json& household)> chosen) {
  DialogShell* dialog = _dialog_shell(parent, "选择户籍户 → 填入组长", "560x520");
  dialog->setObjectName("leader_picker");
  auto picker = add_search_list(
      dialog, {.intro = "搜索后选择一户，将把户主姓名写入「组长」",
               .placeholder = "户号 / 户主 / 地址",
               .header = "户籍户",
               .query_text = "查询",
               .name = "leader",
               .load = [](const Params& query) { return list_households(query).items; },
               .line = leader_choice_line});

  QPushButton* use = dialog->add_primary_button("用此户户主作为组长", "leader_use");
  // Enter in the search searches; it must not choose whatever happens to be selected.
  use->setDefault(false);
  QObject::connect(use, &QPushButton::clicked, dialog, [picker, chosen] {
    // Null when no row is selected; the picker then stays open.
    const Json* household = picker->selected();
    if (!household) {
      show_warning(picker->dialog, "提示", "请先选择一户");
      return;
    }
    // chosen runs before the picker closes, with the record still held by the list.
    chosen(*household);
    picker->dialog->accept();
  });
  dialog->show();
}

}  // namespace orvel::client
