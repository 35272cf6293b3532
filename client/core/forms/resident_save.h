#pragma once
// The resident form's data: the live reading of the identity number, a record and its special
// registers as the form's values, and what a save sends. No widgets here, so every rule can be
// checked without a window.

#include <optional>
#include <string>

#include "base/json.h"

namespace orvel::client {

// The entry of the branch choice that stands for no branch.
inline constexpr const char* kNoBranch = "（请选择党支部）";

// The identity number as the form reads it while it is typed: gender and birth date for a
// valid number, and the age line shown under it.
struct IdReading {
  bool valid = false;
  std::string gender;      // "男" / "女" when valid
  std::string birth_date;  // YYYY-MM-DD when valid
  std::string age_line;  // "年龄：{age}岁（{birth}）" or "年龄：—（证号无效或不完整）"
};
IdReading read_id_number(const std::string& id_card);

// The form's values for a record of GET /api/residents/{rid} (item) and its specials: the
// record's own fields, the three register flags, and each register's fields under the form's
// keys (veteran_*, party_*, disability_*), with the defaults the form shows.
Json resident_form_values(const Json& item, const Json& specials);

// What a save sends, or why it sends nothing.
struct ResidentSave {
  Json body;
  std::string refusal;        // not empty: the sentence shown instead of sending
  std::string refused_field;  // the key of the field to focus with the refusal
};

// The body of a save from the form's values as entered (texts as typed, the flags as booleans,
// the branch as the choice's text). branches are the fetched branches ({id, name}).
// stored_birth_date is the birth date of the record being edited (empty for a new one): when
// the number gives no birth date, the stored one is sent back, so an edit never loses it. Only
// the register fields the form shows are sent; the server keeps the others.
ResidentSave resident_save(const Json& entered, const Json& branches,
                           const std::string& stored_birth_date);

}  // namespace orvel::client
