/*
 * Builds the person card's family-link dialogs. manual_link_dialog and smart_link_dialog each open
 * a DialogShell with a status line, load their data through run_task, then fill the dialog with
 * build_manual or build_smart; unlink_relative asks first and then removes one link. Every write
 * disables its button while it runs. On success it closes the dialog, shows a notice and calls
 * done; on failure it enables the button again and shows the error, and done is not called.
 */
#include "client/gui/dossier/family_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/text.h"
#include "client/core/calls/dossier.h"
#include "client/core/colors.h"
#include "client/core/dossier/family_text.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

// Clears first because it runs again each time the chosen person changes; the preselection is by
// the text of chosen, not by index.
void set_choices(QComboBox* box, const std::vector<std::string>& choices,
                 const std::string& chosen) {
  box->clear();
  for (const auto& choice : choices) box->addItem(qs(choice));
  box->setCurrentText(qs(chosen));
}

// With no candidates, or a non-array value, it adds only a note, with no form and no save button.
// The combo's rows are added in the order of candidates, so combo index i always means
// candidates[i]; both lambdas rely on that pairing.
void build_manual(DialogShell* dialog, long long rid, const Json& family,
                  std::function<void()> done) {
  Json candidates = family.value("candidates", Json::array());
  if (!candidates.is_array() || candidates.empty()) {
    dialog->add_text("本户暂无其他成员可关联。可先在户籍户中新增成员。", "link_none");
    return;
  }
  QStringList people;
  for (const auto& candidate : candidates) people << qs(link_candidate_text(candidate));
  RecordForm form = dialog->add_form({{"related", "选择关联人*", Kind::choice, people},
                                      {"relation", "对方相对本人的关系*", Kind::choice, {}},
                                      {"remark", "备注"}});
  QLabel* hint = dialog->add_text("", "link_hint");
  auto* person = qobject_cast<QComboBox*>(form.widget("related"));
  auto* relation = qobject_cast<QComboBox*>(form.widget("relation"));
  Json options = family.value("relation_options", Json::array());
  // Refills the relation choices and the hint for the candidate at index; -1 (an empty combo) and
  // out-of-range indexes are ignored.
  auto offer = [=](int index) {
    if (index < 0 || index >= static_cast<int>(candidates.size())) return;
    LinkRelations relations = link_relations(options, candidates[static_cast<size_t>(index)]);
    set_choices(relation, relations.choices, relations.chosen);
    hint->setText(qs(relations.hint));
  };
  // The index is set before the signal is connected, so this change does not reach offer; the
  // explicit call below fills the relations for the first person.
  person->setCurrentIndex(static_cast<int>(default_link_candidate(candidates)));
  offer(person->currentIndex());
  QObject::connect(person, &QComboBox::currentIndexChanged, dialog, offer);

  QPushButton* save = dialog->add_primary_button("保存关联", "link_save");
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    int index = person->currentIndex();
    // Checked again at save time because the combo can still sit at -1.
    if (index < 0 || index >= static_cast<int>(candidates.size())) {
      show_warning(dialog, "提示", "请选择关联人");
      return;
    }
    long long related = as_number(candidates[static_cast<size_t>(index)].value("id", Json()));
    std::string word = ss(relation->currentText());
    std::string remark = trim(member_text(form.read(), "remark"));
    // Kept disabled while the task runs so a second click cannot send the same link twice; only
    // the failure path enables it again.
    save->setEnabled(false);
    run_task(
        dialog, [rid, related, word, remark] { add_family_link(rid, related, word, remark); },
        [dialog, done] {
          // The parent is read before accept so the notice opens over the window below, not over
          // the dialog being closed.
          QWidget* over = dialog->parentWidget();
          dialog->accept();
          show_info(over, "完成", "已关联（并自动写入对方反向关系）");
          if (done) done();
        },
        [dialog, save](const std::string& text) {
          save->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
}

// Writes the ticked suggestions one by one; a failure stops there (those written stay).
void write_ticked(DialogShell* dialog, long long rid, const Json& suggestions,
                  const std::vector<QCheckBox*>& boxes, QPushButton* button,
                  std::function<void()> done) {
  // The boxes were made in the order of suggestions, so boxes[i] belongs to suggestions[i]; the
  // ticked ones are copied before the task starts.
  Json ticked = Json::array();
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i]->isChecked()) ticked.push_back(suggestions[i]);
  }
  if (ticked.empty()) {
    show_warning(dialog, "提示", "请至少勾选一条");
    return;
  }
  button->setEnabled(false);
  run_task(
      dialog,
      [rid, ticked] {
        // Every link written here carries the same fixed remark. The count returned is the ticked
        // count, and it only reaches the success path if every call went through. For example, 3
        // ticked and all written gives "已写入 3 条关联".
        for (const auto& suggestion : ticked) {
          add_family_link(rid, as_number(suggestion.value("related_id", Json())),
                          member_text(suggestion, "relation"), "智能关联（与户主关系）");
        }
        return ticked.size();
      },
      [dialog, done](size_t written) {
        QWidget* over = dialog->parentWidget();
        dialog->accept();
        show_info(over, "完成", qs("已写入 " + std::to_string(written) + " 条关联"));
        if (done) done();
      },
      [dialog, button](const std::string& text) {
        button->setEnabled(true);
        show_error(dialog, "失败", qs(text));
      });
}

// With no suggestions it only rewrites the status text and adds no buttons. "写入勾选" writes the
// ticked items one at a time on this side through write_ticked. "全部写入" calls smart_family_links
// with true and reports the reply's "created" count instead.
void build_smart(DialogShell* dialog, QLabel* status, long long rid, const Json& answer,
                 std::function<void()> done) {
  Json suggestions = answer.value("suggestions", Json::array());
  if (!suggestions.is_array() || suggestions.empty()) {
    status->setText(
        "暂无新的可推断关联。\n请确认本户成员已填写「与户主关系」（户主/配偶/子/女/父/母等）。");
    return;
  }
  status->setText(qs("建议新增 " + std::to_string(suggestions.size()) +
                     " 条（已有绑定不会改动）。请勾选后写入："));
  std::vector<QCheckBox*> boxes;
  for (const auto& suggestion : suggestions) {
    auto* box = new QCheckBox(qs(suggestion_text(suggestion)));
    box->setObjectName("suggestion");
    box->setChecked(true);
    // Each box goes in before the body's last item, so that item stays below the boxes; on an
    // empty body the index is -1, which appends. Every box starts ticked.
    dialog->body()->insertWidget(dialog->body()->count() - 1, box);
    boxes.push_back(box);
  }
  QPushButton* all = dialog->add_footer_button("全部写入", "smart_all", "soft");
  QPushButton* write = dialog->add_footer_button("写入勾选", "smart_write", "primary", true);
  QObject::connect(write, &QPushButton::clicked, dialog,
                   [=] { write_ticked(dialog, rid, suggestions, boxes, write, done); });
  QObject::connect(all, &QPushButton::clicked, dialog, [=] {
    all->setEnabled(false);
    run_task(
        dialog, [rid] { return smart_family_links(rid, true); },
        [dialog, done](const Json& applied) {
          QWidget* over = dialog->parentWidget();
          dialog->accept();
          show_info(over, "完成",
                    qs("已写入 " + std::to_string(as_number(applied.value("created", Json()))) +
                       " 条关联"));
          if (done) done();
        },
        [dialog, all](const std::string& text) {
          all->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
}

}  // namespace

// The dialog shows at once with "加载中…". On success that line is hidden and the form is built. On
// failure the line keeps the error text, an error box opens too, and no form is built.
void manual_link_dialog(QWidget* parent, long long rid, std::function<void()> done) {
  DialogShell* dialog = _dialog_shell(parent, "手动关联家人", "520x460");
  dialog->setObjectName("manual_link");
  QLabel* status = dialog->add_text("加载中…", "link_status");
  run_task(
      dialog, [rid] { return resident_family(rid); },
      [dialog, status, rid, done](const Json& family) {
        status->hide();
        build_manual(dialog, rid, family, done);
      },
      [dialog, status](const std::string& text) {
        status->setText(qs(text));
        show_error(dialog, "错误", qs(text));
      });
  dialog->show();
}

// On success the status line stays visible because build_smart writes the suggestion count or the
// no-suggestion note into it.
void smart_link_dialog(QWidget* parent, long long rid, std::function<void()> done) {
  DialogShell* dialog = _dialog_shell(parent, "智能关联", "560x520");
  dialog->setObjectName("smart_link");
  QLabel* status = dialog->add_text("正在根据「与户主关系」生成建议…", "smart_status");
  run_task(
      dialog, [rid] { return smart_family_links(rid, false); },
      [dialog, status, rid, done](const Json& answer) {
        build_smart(dialog, status, rid, answer, done);
      },
      [dialog, status](const std::string& text) {
        status->setText(qs(text));
        show_error(dialog, "失败", qs(text));
      });
  dialog->show();
}

// Does nothing if the user declines. There is no dialog here, so errors are shown over parent, and
// done runs only after the removal succeeds.
void unlink_relative(QWidget* parent, long long link_id, std::function<void()> done) {
  if (!ask_yes_no(parent, "确认", "取消该亲属关联？（对方反向关联一并取消）")) return;
  run_task(
      parent, [link_id] { remove_family_link(link_id); },
      [done] {
        if (done) done();
      },
      [parent](const std::string& text) { show_error(parent, "失败", qs(text)); });
}

}  // namespace orvel::client
