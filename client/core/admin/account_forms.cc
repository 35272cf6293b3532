/*
 * Turns account JSON into the accounts page's data. It builds cadre labels and a deduplicated
 * choice list, maps typed role text to role ids, and builds the bodies of the new-account,
 * clerk-rights and password-reset dialogs. Each AccountSave holds either a refusal with an empty
 * body or a body with no refusal, so callers test refusal before sending.
 */
#include "client/core/admin/account_forms.h"

#include "base/text.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"

namespace orvel::client {

const std::vector<std::string> CADRE_TEAM_TYPES = {"committee", "stationed", "finance", "grid"};

namespace {

// An empty team type counts as the committee; any unlisted type falls to "村干部".
std::string team_word(const std::string& type) {
  if (type == "committee" || type.empty()) return "村委";
  if (type == "stationed") return "驻村";
  if (type == "finance") return "理财";
  if (type == "grid") return "网格员";
  return "村干部";
}

}  // namespace

std::string cadre_label(const Json& member) {
  std::string name = trim(member_text(member, "name"));
  // Without a name the label shows the id: id 7 gives "#7".
  if (name.empty()) name = "#" + member_text(member, "id");
  std::string team = team_word(trim(member_text(member, "team_type")));
  std::string role = trim(member_text(member, "role_title"));
  // With team "grid", role "R" and name "N" this gives "网格员·R N"; without a role, "网格员 N".
  return role.empty() ? team + " " + name : team + "·" + role + " " + name;
}

std::vector<CadreChoice> cadre_choices(const std::vector<std::vector<Json>>& teams,
                                       const std::set<long long>& bound) {
  // The id-0 entry is always first, so the no-cadre choice exists even when every team is empty.
  std::vector<CadreChoice> choices = {{0, kNoCadre}};
  std::set<long long> seen;
  for (const auto& team : teams) {
    for (const auto& member : team) {
      long long id = as_number(member.value("id", Json()));
      // Non-positive ids, ids already bound and ids seen in an earlier team are skipped, so a
      // cadre in two teams keeps the label of the first team listed.
      if (id <= 0 || bound.count(id) || !seen.insert(id).second) continue;
      choices.push_back({id, cadre_label(member)});
    }
  }
  return choices;
}

std::string cadre_name_of(const std::string& label) {
  std::string text = trim(label);
  // The name is the text after the last space: "驻村 N" gives "N"; a label without a space comes
  // back whole.
  auto space = text.find_last_of(' ');
  return space == std::string::npos ? text : text.substr(space + 1);
}

std::string role_of_text(const std::string& text) {
  std::string typed = trim(text);
  // The first ROLE_TEXTS entry whose text prefixes the trimmed input wins.
  for (const auto& [role, name] : ROLE_TEXTS) {
    if (typed.rfind(name, 0) == 0) return role;
  }
  return "staff";
}

AccountSave new_account(const Json& fields, long long cadre_id) {
  AccountSave save;
  bool clerk = truthy(fields.value("is_reimburse_clerk", Json()));
  std::string pin = member_text(fields, "portal_pin");
  // PIN length counts UTF-8 characters, not bytes, and the PIN is not trimmed.
  if (clerk && utf8_length(pin) < 4) {
    save.refusal = "报账员必须设置二次密码（至少4位）";
    return save;
  }
  save.body = Json{{"username", trim(member_text(fields, "username"))},
                   {"password", member_text(fields, "password")},
                   {"display_name", trim(member_text(fields, "display_name"))},
                   {"role", role_of_text(member_text(fields, "role"))},
                   {"is_reimburse_clerk", clerk}};
  // committee_member_id goes only when a cadre was chosen, and portal_pin only when one was typed.
  if (cadre_id > 0) save.body["committee_member_id"] = cadre_id;
  if (!pin.empty()) save.body["portal_pin"] = pin;
  return save;
}

AccountSave clerk_rights(bool clerk, const std::string& pin, bool has_pin) {
  AccountSave save;
  // A typed PIN shorter than 4 is refused even when clearing clerk rights. A clerk with no typed
  // PIN passes only when the account already has one.
  if (!pin.empty() && utf8_length(pin) < 4) {
    save.refusal = "二次密码至少4位";
    return save;
  }
  if (clerk && pin.empty() && !has_pin) {
    save.refusal = "设为报账员时请填写二次密码";
    return save;
  }
  save.body = Json{{"is_reimburse_clerk", clerk}};
  if (!pin.empty()) save.body["portal_pin"] = pin;
  return save;
}

AccountSave password_reset(const std::string& password) {
  AccountSave save;
  if (utf8_length(password) < 6) {
    save.refusal = "密码至少6位";
    return save;
  }
  save.body = Json{{"password", password}};
  return save;
}

std::string clerk_text(const Json& account) {
  return truthy(account.value("is_reimburse_clerk", Json())) ? "是" : "否";
}

std::string pin_text(const Json& account) {
  return truthy(account.value("has_portal_pin", Json())) ? "已设" : "未设";
}

std::string status_text(const Json& account) {
  return as_number(account.value("status", Json())) == 1 ? "启用" : "停用";
}

std::string bound_cadre_text(const Json& account) {
  std::string label = trim(member_text(account, "cadre_label"));
  return label.empty() ? "—" : label;
}

Json status_toggle(const Json& account) {
  // Any status other than 1, including a missing one, counts as off, so the toggle sends 1.
  return Json{{"status", as_number(account.value("status", Json())) == 1 ? 0 : 1}};
}

}  // namespace orvel::client
