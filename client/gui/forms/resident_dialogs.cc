/*
 * Builds the dialogs that register a resident's death, undo it, and move one or many residents
 * between households. Each dialog checks its entries, asks for confirmation, then hands the write
 * to send, which runs it through run_task with the confirm button disabled. On success the dialog
 * closes, the lists the change touches reload, and a notice shows the server's message or a
 * summary. On a refusal the dialog stays open with what was typed. The single and batch death
 * dialogs share the same death fields and the same reading of them.
 */
#include "client/gui/forms/resident_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/text.h"
#include "client/core/calls/residents.h"
#include "client/core/colors.h"
#include "client/core/forms/batch_summary.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// The date, cause and remark of a death, the date set to today.
RecordForm add_death_fields(DialogShell* dialog) {
  // The asterisk marks the date as required, and read_death enforces it. Cause and remark may stay
  // empty; they go out as trimmed, possibly empty, strings.
  RecordForm form = dialog->add_form({{"death_date", "去世日期*", Kind::date},
                                      {"death_cause", "去世原因"},
                                      {"death_remark", "备注"}});
  // Prefilled with today's local date, so confirming without touching the field registers today.
  qobject_cast<QLineEdit*>(form.widget("death_date"))->setText(qs(today_local_text()));
  return form;
}

// The death as the server takes it, or nothing after telling the user what is wrong.
std::optional<Json> read_death(DialogShell* dialog, const RecordForm& form) {
  Json entered = form.read();
  std::string date = trim(member_text(entered, "death_date"));
  FormValue day = optional_date(date);
  // The empty check decides the message. An empty entry gets "请填写去世日期", and only a non-empty entry
  // that optional_date rejects gets the format hint. In both cases the date field takes the focus
  // and nothing is sent.
  if (date.empty() || !day.ok) {
    show_error(dialog, "失败", date.empty() ? "请填写去世日期" : "去世日期请填写如 2024-05-01");
    form.focus("death_date");
    return std::nullopt;
  }
  // The date goes out as the value optional_date produced, not as the raw text. Entries of only
  // spaces in cause or remark become empty strings.
  return Json{{"death_date", day.value},
              {"death_cause", trim(member_text(entered, "death_cause"))},
              {"death_remark", trim(member_text(entered, "death_remark"))}};
}

QStringList relation_or_none() {
  // The leading empty choice lets the relation be left unset. The batch move's label says an empty
  // relation keeps each resident's own relation.
  QStringList choices = {""};
  for (const auto& relation : HEAD_RELATION_OPTIONS) choices << qs(relation);
  return choices;
}

QString count_line(size_t n) {
  return qs("已选 " + std::to_string(n) + " 人");
}

Json id_list(const std::vector<long long>& ids) {
  Json list = Json::array();
  for (long long id : ids) list.push_back(id);
  return list;
}

// Runs a confirmed write on a worker while the button waits: done closes the dialog and gets
// the answer; a refusal keeps the dialog open.
template <typename Work, typename Done>
void send(DialogShell* dialog, QPushButton* button, Work work, Done done) {
  // Disabled first, so a second click cannot send the same write while the first is still running.
  // Only the refusal path enables it again, because success closes the dialog.
  button->setEnabled(false);
  run_task(
      dialog, work,
      [dialog, done](Json& answer) {
        // The dialog closes first. done then reloads the lists and shows its notice over the owner
        // page, not over this dialog.
        dialog->accept();
        done(answer);
      },
      [dialog, button](const std::string& text) {
        button->setEnabled(true);
        show_error(dialog, "失败", qs(text));
      });
}

}  // namespace

void decease_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                             const std::string& name) {
  DialogShell* dialog = _dialog_shell(parent, "去世登记", "440x360");
  dialog->setObjectName("decease_dialog");
  // For rid 12 this reads "#12 " followed by the name. It is shown in the dialog and repeated in
  // the confirmation.
  std::string who = "#" + std::to_string(rid) + " " + name;
  dialog->add_text(qs("居民：" + who), "decease_who");
  RecordForm form = add_death_fields(dialog);
  QPushButton* confirm = dialog->add_primary_button("确认登记", "decease_confirm");
  // The slot copies a raw pointer to the page rather than the reference, so it can pass the page
  // on to the completion handler it builds.
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    // A failed reading has already shown its message and focused the field, so the click simply
    // ends.
    auto death = read_death(dialog, form);
    if (!death) return;
    if (!ask_yes_no(dialog, "确认",
                    qs("确认登记 " + who + " 去世？\n\n登记后将移出户籍户，进入已故人员库。"))) {
      return;
    }
    send(
        dialog, confirm, [rid, body = *death] { return decease_resident(rid, body); },
        [owner](const Json& answer) {
          reload_lists(*owner, {"residents", "change_logs"});
          std::string message = member_text(answer, "message");
          // The server's message is used when it sends one; an empty or absent message falls back
          // to the fixed text.
          show_info(owner, "完成", qs(message.empty() ? "已登记去世并移出户籍户" : message));
        });
  });
  dialog->show();
}

void revive_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                            std::function<void()> after) {
  // No dialog is built. The confirmation is asked over parent, and the undo runs straight away
  // with the page as owner of the task.
  if (!ask_yes_no(parent, "确认",
                  qs("确认撤销居民 #" + std::to_string(rid) +
                     " 的去世登记？\n将恢复在世，并尽量迁回原户籍户。"))) {
    return;
  }
  MainPage* owner = &main;
  run_task(
      owner, [rid] { return revive_resident(rid); },
      [owner, after](const Json& answer) {
        reload_lists(*owner, {"residents", "change_logs"});
        std::string message = member_text(answer, "message");
        show_info(owner, "完成", qs(message.empty() ? "已撤销去世登记" : message));
        // after runs only on success, last, once the reloads have been asked for and the notice
        // shown. A failure shows "失败" and skips it.
        if (after) after();
      },
      [owner](const std::string& text) { show_error(owner, "失败", qs(text)); });
}

void move_resident_dialog(MainPage& main, QWidget* parent, long long rid) {
  DialogShell* dialog = _dialog_shell(parent, "迁入 / 迁出", "480x420");
  dialog->setObjectName("move_dialog");
  RecordForm form =
      dialog->add_form({{"resident_id", "居民ID*"},
                        {"household_id", "目标户籍户ID(空=迁出)"},
                        {"detail", "说明"},
                        {"relation", "与户主关系", Kind::choice, relation_or_none()}});
  // A rid of 0 or less leaves the resident field empty for the user to fill.
  if (rid > 0) form.write(Json{{"resident_id", rid}});
  QPushButton* confirm = dialog->add_primary_button("确认", "move_confirm");
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    FormValue resident = whole_number(member_text(entered, "resident_id"));
    FormValue target = whole_number(member_text(entered, "household_id"));
    // The checks run in this order, so only one message shows at a time: a non-integer resident
    // id, then an empty one, then a non-integer household id. An empty household id passes and
    // yields a null target.
    const char* refusal = !resident.ok               ? "居民ID请填写整数"
                          : resident.value.is_null() ? "请填写居民ID"
                          : !target.ok               ? "目标户籍户ID请填写整数"
                                                     : nullptr;
    if (refusal) {
      show_error(dialog, "失败", refusal);
      form.focus(target.ok ? "resident_id" : "household_id");
      return;
    }
    // A null household_id goes out as it is; by the field's label that means moving out. The
    // relation is not trimmed, since it comes from the fixed choices.
    Json body = {{"resident_id", resident.value},
                 {"household_id", target.value},
                 {"relation", member_text(entered, "relation")},
                 {"detail", trim(member_text(entered, "detail"))}};
    send(
        dialog, confirm,
        [body] {
          // move_resident's answer is not used. The work returns an empty object so that send's
          // done still receives a Json.
          move_resident(body);
          return Json::object();
        },
        [owner](const Json&) {
          reload_lists(*owner, {"residents", "households", "change_logs"});
          show_info(owner, "完成", "已登记迁入/迁出");
        });
  });
  dialog->show();
}

void batch_move_dialog(MainPage& main, QWidget* parent, const std::vector<long long>& ids) {
  DialogShell* dialog = _dialog_shell(parent, "批量迁入 / 迁出", "460x360");
  dialog->setObjectName("batch_move_dialog");
  dialog->add_text(count_line(ids.size()), "batch_count");
  RecordForm form = dialog->add_form(
      {{"household_id", "目标户籍户ID（空=迁出）"},
       {"relation", "统一关系（可空，空则保持原关系）", Kind::choice, relation_or_none()},
       {"detail", "备注"}});
  QPushButton* confirm = dialog->add_primary_button("确认", "batch_move_confirm");
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    FormValue target = whole_number(member_text(entered, "household_id"));
    if (!target.ok) {
      show_error(dialog, "失败", "目标户籍户ID请填写整数");
      form.focus("household_id");
      return;
    }
    // The verb follows the target. With the field empty and three residents selected, the question
    // reads "确认批量迁出 3 人？".
    std::string act = target.value.is_null() ? "迁出" : "迁入";
    if (!ask_yes_no(dialog, "确认",
                    qs("确认批量" + act + " " + std::to_string(ids.size()) + " 人？"))) {
      return;
    }
    Json body = {{"resident_ids", id_list(ids)},
                 {"household_id", target.value},
                 {"relation", member_text(entered, "relation")},
                 {"detail", trim(member_text(entered, "detail"))}};
    send(
        dialog, confirm, [body] { return batch_move(body); },
        [owner](const Json& answer) {
          reload_lists(*owner, {"residents", "households", "change_logs"});
          show_info(owner, "完成", qs(batch_move_summary(answer)));
        });
  });
  dialog->show();
}

void batch_decease_dialog(MainPage& main, QWidget* parent, const std::vector<long long>& ids) {
  DialogShell* dialog = _dialog_shell(parent, "批量去世登记", "460x360");
  dialog->setObjectName("batch_decease_dialog");
  dialog->add_text(count_line(ids.size()) + "\n登记后将移出户籍户，进入已故库", "batch_count");
  RecordForm form = add_death_fields(dialog);
  QPushButton* confirm = dialog->add_primary_button("确认登记", "batch_decease_confirm");
  MainPage* owner = &main;
  QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
    auto death = read_death(dialog, form);
    if (!death) return;
    if (!ask_yes_no(dialog, "确认",
                    qs("确认批量登记 " + std::to_string(ids.size()) + " 人去世？"))) {
      return;
    }
    // The batch body is the single death body plus resident_ids, so the date check and trimming
    // are the same as in the single dialog.
    Json body = *death;
    body["resident_ids"] = id_list(ids);
    send(
        dialog, confirm, [body] { return batch_decease(body); },
        [owner](const Json& answer) {
          reload_lists(*owner, {"residents", "households", "change_logs"});
          show_info(owner, "完成", qs(batch_decease_summary(answer)));
        });
  });
  dialog->show();
}

}  // namespace orvel::client
