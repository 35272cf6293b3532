#pragma once
// The resident form ("新增居民" / "编辑居民") with its live reading of the identity number and
// its special-register section, and the edit that loads a resident into it.

#include <functional>

#include "base/json.h"

class QWidget;

namespace orvel::client {

class MainPage;

// What the form starts from.
struct ResidentFormStart {
  long long household_id = 0;   // a new member of this household (0: none given)
  long long edit_id = 0;        // the resident edited (0: a new one)
  Json values;                  // an edited resident's values (resident_form_values)
  std::function<void()> after;  // runs after a save (the dossier or card opens itself again)
};

// Opens the form over parent. "保存" refuses what the form can tell is wrong (no name, a
// household id or amount that is no number, a date that is no date) with the field focused,
// then on a worker checks the identity number against the other residents and sends the
// record; the form stays open with what was typed on any refusal. After a save the form closes
// and the resident lists and the registers it feeds reload.
void _resident_form(MainPage& main, QWidget* parent, const ResidentFormStart& start);

// Fetches resident rid with its registers on a worker and opens the form on it ("错误" when
// the fetch fails). A viewer is refused.
void edit_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                          std::function<void()> after = {});

}  // namespace orvel::client
