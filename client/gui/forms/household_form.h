#pragma once
// The household form ("新增户籍户") and the house form ("新增房屋").

class QWidget;

namespace orvel::client {

class MainPage;

// Opens the empty household form over parent. "保存" refuses numbers that do not read, checks
// the household number against the other households on a worker, creates the household and
// then its rows in the allowance registers ticked; the form stays open with what was typed on
// any refusal before the household exists. After a save the household and allowance lists
// reload.
void _household_form(MainPage& main, QWidget* parent);

// Opens the empty house form over parent; "保存" sends the five texts trimmed and reloads the
// houses.
void _house_form(MainPage& main, QWidget* parent);

}  // namespace orvel::client
