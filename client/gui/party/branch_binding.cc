/*
 * Binds a resident's party record to a branch in two steps. open_branch_binding reads the resident
 * and the branch list on a worker; a failed branch read still yields choices from an empty list.
 * binding_dialog then fills its form from the resident's party_member special. On save it reads
 * the resident again, lets branch_binding build the full update body or a refusal, and sends the
 * update. Afterwards the residents and party lists reload and done runs.
 */
#include "client/gui/party/branch_binding.h"

#include <QComboBox>
#include <QPushButton>
#include <stdexcept>
#include <vector>

#include "client/core/calls/residents.h"
#include "client/core/calls/special_registers.h"
#include "client/core/json_text.h"
#include "client/core/party/party_forms.h"
#include "client/core/worker.h"
#include "client/gui/dialog_save.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

using Kind = FormField::Kind;

struct BindingStart {
  Json resident;  // {"item", "specials"}
  std::vector<BranchChoice> branches;
};

void binding_dialog(MainPage& main, QWidget* parent, long long rid, const BindingStart& start,
                    std::function<void()> done) {
  const Json& item = start.resident.value("item", Json::object());
  Json party = start.resident.value("specials", Json::object()).value("party_member", Json());
  QStringList labels;
  for (const auto& choice : start.branches) labels << qs(choice.label);
  QStringList statuses;
  for (const auto& status : PARTY_STATUSES) statuses << qs(status);

  DialogShell* dialog = _dialog_shell(parent, "绑定党支部", "460x420");
  dialog->setObjectName("branch_binding_dialog");
  dialog->add_text(qs("为「" + member_text(item, "name") + "」选择所属党支部"), "binding_intro");
  RecordForm form = dialog->add_form({{"party_branch_id", "党支部*", Kind::choice, labels},
                                      {"party_status", "党员状态*", Kind::choice, statuses},
                                      {"party_join_date", "入党日期(YYYY-MM-DD)", Kind::date},
                                      {"party_duty", "党内职务"}});
  // An empty status defaults to "正式党员".
  std::string status = member_text(party, "party_status");
  form.write(Json{{"party_status", status.empty() ? "正式党员" : status},
                  {"party_join_date", member_text(party, "join_date")},
                  {"party_duty", member_text(party, "duty")}});
  auto* box = static_cast<QComboBox*>(form.widget("party_branch_id"));
  long long own = as_number(party.value("party_branch_id", Json()));
  std::string own_name = member_text(party, "party_branch");
  // Index 0 is skipped. An id match always wins, while a name match counts only while nothing has
  // been found yet. For example, with the name matching entry 1 and id 5 at entry 3, chosen ends
  // at 3.
  int chosen = 0;
  for (int i = 1; i < static_cast<int>(start.branches.size()); ++i) {
    if ((own > 0 && start.branches[i].id == own) ||
        (chosen == 0 && !own_name.empty() && start.branches[i].label == own_name)) {
      chosen = i;
    }
  }
  box->setCurrentIndex(chosen);

  QPushButton* save = dialog->add_primary_button("保存绑定", "binding_save");
  MainPage* owner = &main;
  std::vector<BranchChoice> branches = start.branches;
  QObject::connect(save, &QPushButton::clicked, dialog, [=] {
    int index = box->currentIndex();
    // Index 0 and indexes outside the list fall back to BranchChoice{}. Only a branch with a
    // positive id is saved.
    BranchChoice branch =
        index > 0 && index < static_cast<int>(branches.size()) ? branches[index] : BranchChoice{};
    if (branch.id <= 0) {
      show_warning(dialog, "提示", "请选择党支部");
      return;
    }
    // The form is read on the GUI thread before the save work starts.
    Json fields = form.read();
    save_from_dialog(
        dialog, save,
        [rid, branch, fields] {
          // The resident is read afresh, so the body is built from the current record rather than
          // the one read when the dialog opened. A refusal is thrown so that update_resident never
          // runs.
          Json fresh = get_resident(rid);
          ResidentBinding binding =
              branch_binding(fresh.value("item", Json::object()),
                             fresh.value("specials", Json::object()), branch, fields);
          if (!binding.refusal.empty()) throw std::runtime_error(binding.refusal);
          update_resident(rid, binding.body);
        },
        qs("已绑定党支部：" + branch.label),
        [owner, done] {
          // Both lists reload before done, which may be empty.
          reload_lists(*owner, {"residents", "party_members"});
          if (done) done();
        });
  });
  dialog->exec();
}

}  // namespace

void open_branch_binding(MainPage& main, QWidget* parent, long long rid,
                         std::function<void()> done) {
  MainPage* owner = &main;
  run_task(
      parent,
      [rid] {
        BindingStart start;
        start.resident = get_resident(rid);
        // Only the branch read is allowed to fail here. A failed resident read goes to the error
        // handler and no dialog opens.
        try {
          Json branches = party_branches();
          start.branches = branch_choices(std::vector<Json>(branches.begin(), branches.end()));
        } catch (const std::exception&) {
          start.branches = branch_choices({});
        }
        return start;
      },
      [owner, parent, rid, done](const BindingStart& start) {
        binding_dialog(*owner, parent, rid, start, done);
      },
      [parent](const std::string& text) { show_error(parent, "错误", qs(text)); });
}

}  // namespace orvel::client
