/*
 * Appends the groups read on a worker to the combo box and selects the one whose id matches
 * current_id.
 */
#include "client/gui/forms/group_choice.h"

#include <QComboBox>

#include "client/core/calls/groups.h"
#include "client/core/forms/household_save.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

void fill_group_choices(QComboBox* box, const Json& current_id, bool report_failure) {
  // A current id of 0 or below matches nothing, so the box keeps its existing selection.
  long long current = as_number(current_id);
  run_task(
      box, [] { return group_options(); },
      [box, current](const Json& groups) {
        for (const auto& group : groups) {
          box->addItem(qs(group_choice_text(group)));
          // Groups are added after the items the box already holds, and the matching one becomes
          // current as soon as it is added.
          if (current > 0 && as_number(group.value("id", Json())) == current) {
            box->setCurrentIndex(box->count() - 1);
          }
        }
      },
      [box, report_failure](const std::string& text) {
        if (report_failure) show_error(box->window(), "失败", qs(text));
      });
}

}  // namespace orvel::client
