#pragma once
// The pickers that add an existing resident or household to a special register
// ("{add_label} → {title}").

#include <string>

class QWidget;

namespace orvel::client {

class MainPage;
struct RegisterTab;

// Opens the picker of tab (its pick is "resident" or "household") over parent: a search of the
// register's owners, then one field per extra field of the tab. "确认加入专项" sends the chosen
// owner with the fields on a worker, closes, and reloads the register, the residents and the
// households; a refusal keeps the picker open with what was typed.
void _pick_register(MainPage& main, QWidget* parent, const RegisterTab& tab);

}  // namespace orvel::client
