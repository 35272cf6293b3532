/*
 * Carries out the villager group list's edit and delete on the selected record, and shows a
 * group's households in a window of their own. selected_group is the shared gate for edit and
 * delete: it warns and yields nothing when no row is selected, or when the selected rows hold no
 * loaded record. Deletion and the households query run on a worker through run_task. Their success
 * and failure callbacks come back to the page to reload it and the group filter choices, to build
 * the window, or to show the error.
 */
#include "client/gui/lists/group_actions.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

#include "client/core/calls/groups.h"
#include "client/core/colors.h"
#include "client/core/group_data.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/forms/group_form.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The selected group's record; nothing, after saying why, when there is none to act on.
std::optional<Json> selected_group(ListPage& page) {
  // The two checks give different messages: nothing selected at all, versus a selected row that
  // maps to no loaded record.
  if (!page.has_selection()) {
    show_warning(&page, "提示", "请先选择村民小组");
    return std::nullopt;
  }
  std::vector<Json> selected = page.selected_records();
  if (selected.empty()) {
    show_warning(&page, "提示", "未找到村民小组数据，请先刷新");
    return std::nullopt;
  }
  // Only the first selected record is acted on, even when several rows are selected.
  return selected.front();
}

// The text is selectable so a household line can be copied out of the window.
QLabel* line_label(const std::string& text, const char* name, const QString& color) {
  auto* label = new QLabel(qs(text));
  label->setObjectName(name);
  label->setFont(ui_font(11));
  label->setStyleSheet(text_color_rule(color));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

void edit_selected_group(ListPage& page) {
  if (auto group = selected_group(page)) _group_form(page.main(), &page, *group);
}

void delete_selected_group(ListPage& page) {
  auto group = selected_group(page);
  if (!group) return;
  if (!ask_yes_no(&page, "确认",
                  qs("删除村民小组「" + member_text(*group, "name") +
                     "」？\n（仍有户籍户挂靠时不可删）"))) {
    return;
  }
  // Disabling the button keeps a second click from starting another delete while this one runs.
  // QPointer becomes null if the button is destroyed meanwhile, so the callbacks re-enable it only
  // while it still exists.
  QPointer<QPushButton> button = page.findChild<QPushButton*>("group_delete");
  if (button) button->setEnabled(false);
  // Only the numeric id is captured for the worker, not the group record.
  run_task(
      &page, [id = as_number(group->value("id", Json()))] { delete_group(id); },
      [&page, button] {
        if (button) button->setEnabled(true);
        page.load();
        reload_group_choices(page.main());
      },
      [&page, button](const std::string& text) {
        if (button) button->setEnabled(true);
        show_error(&page, "失败", qs(text));
      });
}

void open_group_households(ListPage& page, const Json& group) {
  run_task(
      &page, [id = as_number(group.value("id", Json()))] { return group_households(id); },
      [&page, group](const RecordPage& households) {
        DialogShell* window =
            _dialog_shell(&page, qs(group_households_title(group, households.total)), "720x480");
        window->setObjectName("group_households");
        QVBoxLayout* body = window->body();
        // Each label goes in just before the body's last item, so lines keep their order. With one
        // item in the body, the first label goes in at 0 and the second at 1.
        auto add = [body](QWidget* widget) { body->insertWidget(body->count() - 1, widget); };
        if (households.items.empty()) {
          add(line_label("暂无户籍户归属该村民小组", "group_households_empty", colors().muted));
        }
        for (const auto& household : households.items) {
          add(line_label(group_household_line(household), "group_household", colors().ink));
        }
        window->show();
      },
      [&page](const std::string& text) { show_error(&page, "错误", qs(text)); });
}

}  // namespace orvel::client
