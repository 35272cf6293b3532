#pragma once
// The pickers that add an existing resident or household to a special register
// ("{add_label} → {title}").

#include <functional>
#include <set>
#include <string>

#include "base/json.h"

class QWidget;

namespace orvel::client {

class MainPage;
struct RegisterTab;

// How a page other than the register's own list uses the picker (the party page adding to one
// branch's roster): its title, the extra fields it leaves out, the values it puts into the body
// instead, and what runs after the save.
struct PickerSetup {
  std::string title{};  // empty: "{add_label} → {title}"
  std::set<std::string> hidden_fields{};
  Json forced = Json::object();
  std::function<void()> done{};
};

// Opens the picker of tab (its pick is "resident" or "household") over parent: a search of the
// register's owners, then one field per extra field of the tab. "确认加入专项" sends the chosen
// owner with the fields on a worker, closes, and reloads the register, the residents and the
// households; a refusal keeps the picker open with what was typed.
void _pick_register(MainPage& main, QWidget* parent, const RegisterTab& tab,
                    const PickerSetup& setup = {});

}  // namespace orvel::client
