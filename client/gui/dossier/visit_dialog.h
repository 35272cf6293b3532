#pragma once
// "登记巡查": recording an inspection visit of a household or a resident.

#include <functional>

class QWidget;

namespace orvel::client {

class MainPage;

// Opens the dialog over parent with the household and resident filled in when given (0: not);
// after a save the visits list reloads (when built) and done runs.
void visit_dialog(MainPage& main, QWidget* parent, long long household_id, long long resident_id,
                  std::function<void()> done = {});

}  // namespace orvel::client
