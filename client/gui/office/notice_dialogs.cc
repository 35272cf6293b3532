/*
 * Builds the notice windows: show_notice opens a read-only view, notice_form serves both
 * publishing and editing, and the edit and delete helpers resolve the ListPage's selection before
 * acting. Saves and deletes run on a worker and reload the notice list when they succeed.
 */
#include "client/gui/office/notice_dialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text.h"
#include "client/core/calls/office_desk.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_actions.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Shared by edit and delete, so both refuse an empty selection with the same words.
const char* const kNoneChosen = "请先选择通知";

}  // namespace

void show_notice(QWidget* parent, const Json& notice, const QString& size) {
  std::string title = member_text(notice, "title");
  // An untitled notice gets 通知 as its window title, and a notice without content shows （无正文）, so
  // neither is blank.
  DialogShell* dialog = _dialog_shell(parent, qs(title.empty() ? "通知" : title), size);
  dialog->setObjectName("notice_view");
  dialog->add_text(qs(member_text(notice, "author_name") + "　" +
                      member_text(notice, "created_at")),
                   "notice_byline");
  // Plain text: a notice is what a clerk typed, never markup.
  auto* content = new QPlainTextEdit;
  content->setObjectName("notice_content");
  content->setReadOnly(true);
  std::string text = member_text(notice, "content");
  content->setPlainText(qs(text.empty() ? "（无正文）" : text));
  // Inserted just before the body's last item instead of appended, with stretch 1 so the content
  // takes the spare height.
  dialog->body()->insertWidget(dialog->body()->count() - 1, content, 1);
  QPushButton* close = dialog->add_primary_button("关闭", "notice_close");
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  dialog->show();
}

void notice_form(ListPage& page, const Json& record) {
  // A record counts as existing only when it is an object with an id; the default null record
  // opens a blank 发布通知 form.
  bool editing = record.is_object() && record.contains("id");
  DialogShell* dialog = _dialog_shell(&page, editing ? "编辑通知" : "发布通知", "520x420");
  dialog->setObjectName("notice_form");
  RecordForm form = dialog->add_form({{"title", "标题*"},
                                      {"content", "内容", FormField::Kind::lines},
                                      {"is_pinned", "置顶", FormField::Kind::check}});
  if (editing) form.write(record);
  QPushButton* save = dialog->add_primary_button("保存", "notice_save");
  // id 0 marks a new notice, and the save below branches on id > 0 to update or to add.
  long long id = editing ? as_number(record["id"]) : 0;
  ListPage* owner = &page;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    std::string title = trim(member_text(entered, "title"));
    if (title.empty()) {
      show_warning(dialog, "提示", "请填写标题");
      form.focus("title");
      return;
    }
    // Every save sends status 1, editing included; is_pinned is sent as a bool through truthy.
    Json body = {{"title", title},
                 {"content", trim(member_text(entered, "content"))},
                 {"is_pinned", truthy(entered["is_pinned"])},
                 {"status", 1}};
    save_and_close(
        dialog, save,
        [id, body] {
          if (id > 0) {
            update_notice(id, body);
          } else {
            add_notice(body);
          }
        },
        [owner] { owner->load(); });
  });
  form.focus("title");
  dialog->show();
}

void edit_selected_notice(ListPage& page) {
  if (!page.has_selection()) {
    show_warning(&page, "提示", kNoneChosen);
    return;
  }
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "请刷新后重试");
    return;
  }
  notice_form(page, selected.front());
}

void delete_selected_notice(ListPage& page) {
  auto notice = one_selected(page, kNoneChosen);
  // When one_selected yields nothing, nothing further happens; it is handed the shared warning
  // text.
  if (!notice) return;
  if (!ask_yes_no(&page, "确认", "删除该通知？")) return;
  long long id = as_number(notice->value("id", Json()));
  ListPage* owner = &page;
  // Deleting runs only after 是; success reloads the list, and failure shows the server's text
  // under 失败.
  run_task(
      &page, [id] { delete_notice(id); }, [owner] { owner->load(); },
      [owner](const std::string& text) { show_error(owner, "失败", qs(text)); });
}

}  // namespace orvel::client
