#pragma once
// The small dialogs of a household's standing: its flags, its head's land area and its
// villager group. Each saves on a worker, reloads the households and stays open on a refusal.

#include <functional>

#include "base/json.h"

class QWidget;

namespace orvel::client {

class MainPage;

// household is the record of the households list or the dossier (id, head_name, household_no,
// land_area, is_vacant, is_separated, actual_address, group_id); after runs once a save is done
// (the dossier opens itself again).
void edit_household_flags_dialog(MainPage& main, QWidget* parent, const Json& household,
                                 std::function<void()> after = {});
void edit_household_land_dialog(MainPage& main, QWidget* parent, const Json& household,
                                std::function<void()> after = {});
void set_household_group_dialog(MainPage& main, QWidget* parent, const Json& household,
                                std::function<void()> after = {});

}  // namespace orvel::client
