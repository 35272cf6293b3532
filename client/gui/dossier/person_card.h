#pragma once
// One person card of the dossier and the person card window: the person's copyable fields,
// what the person is entitled to, the closing lines and the card's buttons.

#include <QFrame>
#include <functional>
#include <string>

#include "base/json.h"

namespace orvel::client {

// What a card's buttons do; an empty action leaves its button out.
struct CardActions {
  std::function<void(long long rid)> open_card;  // "查看卡片"
  std::function<void(long long rid)> edit;       // "编辑" (writers, the living)
  std::function<void(long long rid)> revive;     // "撤销去世" (writers, the deceased)
  // "党支部" (writers; the focus card of a living full or probationary party member).
  std::function<void(long long rid)> bind_branch;
};

struct PersonCardSetup {
  Json person;
  bool focus = false;
  bool deceased = false;
  Json area;                   // the household's land area for a head (null: the record's)
  std::string card_no;         // a head card's number, if known
  bool with_standing = false;  // shows "身份与待遇"
  Json specials;               // the person's register records, for the standing lines
  Json dibao, tekun;           // the household's allowance records
  int width = 0;               // fixed width in px (0: follows the grid)
};

// The card: objectName "person_card", its resident id in the property "resident_id".
QFrame* _make_person_card(const PersonCardSetup& setup, const CardActions& actions);

}  // namespace orvel::client
