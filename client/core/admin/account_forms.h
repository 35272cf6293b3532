#pragma once
// The accounts page's data: the cadre choices an account may be bound to, the bodies its
// dialogs send and their refusals before anything is sent, and the texts of an account row.
// Passwords and PINs are sent exactly as typed.

#include <set>
#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// The team types in the order their cadres are offered.
extern const std::vector<std::string> CADRE_TEAM_TYPES;

inline constexpr const char* kNoCadre = "（不绑定）";

struct CadreChoice {
  long long id = 0;  // 0: kNoCadre
  std::string label;
};

// "{team}·{role_title} {name}", or "{team} {name}" without a role; team is "村委", "驻村",
// "理财" or "网格员" (any other type "村干部"); an empty name shows "#{id}".
std::string cadre_label(const Json& member);

// kNoCadre first, then each member of the teams' lists (in CADRE_TEAM_TYPES order) once by id,
// leaving out those in bound.
std::vector<CadreChoice> cadre_choices(const std::vector<std::vector<Json>>& teams,
                                       const std::set<long long>& bound);

// The name in a cadre label: its last word.
std::string cadre_name_of(const std::string& label);

// The role id of a role text: a text starting with "管理员", "录入员" or "只读" is that role,
// anything else "staff".
std::string role_of_text(const std::string& text);

struct AccountSave {
  std::string refusal;  // empty: body is ready to send
  Json body;
};

// A new account from the dialog's fields (username, password, display_name, role text,
// is_reimburse_clerk, portal_pin) and the chosen cadre (0: none). A clerk whose PIN is shorter
// than 4 characters: "报账员必须设置二次密码（至少4位）".
AccountSave new_account(const Json& fields, long long cadre_id);

// The clerk rights of an account that has_pin or not: "二次密码至少4位" for a typed PIN shorter
// than 4; "设为报账员时请填写二次密码" for a clerk without one.
AccountSave clerk_rights(bool clerk, const std::string& pin, bool has_pin);

// A new password: "密码至少6位" when shorter.
AccountSave password_reset(const std::string& password);

// The row texts: "是"/"否", "已设"/"未设", "启用"/"停用", the cadre label or "—".
std::string clerk_text(const Json& account);
std::string pin_text(const Json& account);
std::string status_text(const Json& account);
std::string bound_cadre_text(const Json& account);

// The body that turns account on (status 1) when it is off, else off (status 0).
Json status_toggle(const Json& account);

}  // namespace orvel::client
