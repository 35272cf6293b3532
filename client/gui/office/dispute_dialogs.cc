/*
 * Builds the two dispute dialogs on a ListPage: a blank registration form with defaults, and an
 * update form filled from the selected record. Both hand on_save a function that turns the typed
 * values into a DisputeSave (a body, or a refusal naming the field at fault) and a server call.
 * on_save adds the 保存 button, and a successful save closes the dialog and reloads the list.
 */
#include "client/gui/office/dispute_dialogs.h"

#include <QPushButton>
#include <functional>

#include "base/clock.h"
#include "client/core/calls/office_registers.h"
#include "client/core/forms/dispute_save.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// Saves what save_of makes of the form on a worker; the dialog stays open with what was typed
// when the form or the server refuses.
void on_save(ListPage& page, DialogShell* dialog, const RecordForm& form,
             std::function<DisputeSave(const Json&)> save_of,
             std::function<void(const Json&)> call) {
  QPushButton* save = dialog->add_primary_button("保存", "dispute_save");
  ListPage* owner = &page;
  // The lambda holds copies of form, save_of, call and the page pointer, so it needs nothing from
  // on_save's frame after on_save returns.
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    DisputeSave made = save_of(form.read());
    // A refusal shows the reason, puts the cursor in made.field and returns; nothing is sent and
    // the dialog stays open with what was typed.
    if (!made.refusal.empty()) {
      show_warning(dialog, "提示", qs(made.refusal));
      form.focus(made.field);
      return;
    }
    save_and_close(
        dialog, save, [call, body = made.body] { call(body); }, [owner] { owner->load(); });
  });
}

}  // namespace

void add_dispute_dialog(ListPage& page) {
  DialogShell* dialog = _dialog_shell(&page, "登记调解/诉求", "520x680");
  dialog->setObjectName("dispute_form");
  RecordForm form = dialog->add_form({{"title", "标题*"},
                                      {"category", "类别(矛盾调解/诉求反映/其他)"},
                                      {"status", "状态(待处理/处理中/已办结)"},
                                      {"household_id", "户籍户ID(可空)"},
                                      {"resident_id", "居民ID(可空)"},
                                      {"grid_id", "网格ID(可空)"},
                                      {"occur_date", "发生日期", Kind::date},
                                      {"content", "内容", Kind::lines},
                                      {"result", "处理结果", Kind::lines},
                                      {"handler_name", "经办人"},
                                      {"remark", "备注"}});
  // The handler defaults to the signed-in user's display name, falling back to the username when
  // that is empty.
  const Json& user = page.main().user().user;
  std::string handler = member_text(user, "display_name");
  if (handler.empty()) handler = member_text(user, "username");
  // Only these four fields are prefilled; occur_date takes today's local date as text.
  form.write({{"category", "矛盾调解"},
              {"status", "待处理"},
              {"occur_date", today_local_text()},
              {"handler_name", handler}});
  on_save(page, dialog, form, new_dispute, [](const Json& body) { add_dispute(body); });
  form.focus("title");
  dialog->show();
}

void update_selected_dispute(ListPage& page) {
  if (!page.has_selection()) {
    show_warning(&page, "提示", "请先选择一条记录");
    return;
  }
  // has_selection alone is not enough: when the selection yields no record, the user is asked to
  // refresh instead.
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "未找到记录，请刷新后再试");
    return;
  }
  Json record = selected.front();
  DialogShell* dialog = _dialog_shell(&page, "更新调解/诉求", "520x620");
  dialog->setObjectName("dispute_update");
  RecordForm form = dialog->add_form({{"title", "标题"},
                                      {"category", "类别"},
                                      {"status", "状态(待处理/处理中/已办结)"},
                                      {"content", "内容", Kind::lines},
                                      {"result", "处理结果", Kind::lines},
                                      {"close_date", "办结日期", Kind::date},
                                      {"handler_name", "经办人"},
                                      {"remark", "备注"}});
  // The form opens showing the record's stored values.
  form.write(record);
  long long id = as_number(record.value("id", Json()));
  on_save(
      page, dialog, form,
      [record](const Json& entered) { return changed_dispute(record, entered, today_local_text()); },
      [id](const Json& body) { update_dispute(id, body); });
  form.focus("status");
  dialog->show();
}

}  // namespace orvel::client
