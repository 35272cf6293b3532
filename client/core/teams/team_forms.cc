/*
 * Holds the four cadre teams' titles and role lists, and turns dialog fields and stored members
 * into request bodies for adding, editing and toggling team members. new_member, new_outside_cadre
 * and edited_member return a MemberSave; once its refusal is set the body is incomplete and must
 * not be sent. put_terms is the shared step that checks both term dates. grid_choices builds the
 * grid picker, whose selected id comes back as grid_id, and only the grid team writes that id into
 * the body.
 */
#include "client/core/teams/team_forms.h"

#include <algorithm>

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// Each entry gives type, title, roles and default role. The front entry, committee, is also what
// team_info returns for any unknown type, so it must stay first.
const std::vector<TeamInfo> kTeams = {
    {"committee",
     "村委成员",
     {"村党组织书记", "村委会主任", "村党组织副书记", "村委会副主任", "村委委员", "监委会主任",
      "监委会委员", "村务监督员", "其他"},
     "村委委员"},
    {"stationed",
     "驻村干部",
     {"第一书记", "驻村队长", "驻村队员", "驻村干部", "辅警", "其他"},
     "驻村干部"},
    {"finance", "理财小组成员", {"理财小组组长", "理财小组成员", "其他"}, "理财小组成员"},
    {"grid", "网格员", {"网格长", "网格员", "兼职网格员", "其他"}, "网格员"},
};

std::string field(const Json& fields, const char* key) {
  return member_text(fields, key);
}

// A term date as the server takes it: null when blank; a date that does not read is refused.
bool put_terms(const Json& fields, Json& body, std::string& refusal) {
  // term_start is handled before term_end, and the loop stops at the first date that does not
  // read, possibly after term_start has already been written.
  for (const char* key : {"term_start", "term_end"}) {
    FormValue date = optional_date(field(fields, key));
    if (!date.ok) {
      refusal = "任期日期格式不正确（YYYY-MM-DD）";
      return false;
    }
    body[key] = date.value;
  }
  return true;
}

// The kNoGrid choice carries no id and is sent as null.
Json grid_value(std::optional<long long> grid_id) {
  return grid_id ? Json(*grid_id) : Json();
}

// Missing or non-positive ids become null rather than 0.
Json id_value(const Json& record, const char* key) {
  long long id = as_number(record.value(key, Json()));
  return id > 0 ? Json(id) : Json();
}

}  // namespace

const TeamInfo& team_info(const std::string& type) {
  for (const auto& team : kTeams) {
    if (team.type == type) return team;
  }
  return kTeams.front();
}

std::vector<GridChoice> grid_choices(const std::vector<Json>& grids) {
  // kNoGrid has no id, so it can never match a member's grid in grid_choices_with. Grids with a
  // missing or non-positive id are left out.
  std::vector<GridChoice> choices = {{std::nullopt, kNoGrid}};
  for (const auto& grid : grids) {
    long long id = as_number(grid.value("id", Json()));
    if (id <= 0) continue;
    std::string name = trim(member_text(grid, "name"));
    if (name.empty()) name = trim(member_text(grid, "grid_name"));
    if (name.empty()) name = "网格#" + std::to_string(id);
    choices.push_back({id, name});
  }
  return choices;
}

std::vector<GridChoice> grid_choices_with(const std::vector<Json>& grids, const Json& member) {
  std::vector<GridChoice> choices = grid_choices(grids);
  long long own = as_number(member.value("grid_id", Json()));
  // A member without a positive grid_id gets the plain choices. Otherwise the member's grid is
  // appended if the loaded grids lack it, so the edit can still show it: grid 9 missing from the
  // list and with no grid_name appears as "网格#9".
  if (own <= 0) return choices;
  bool listed = std::any_of(choices.begin(), choices.end(),
                            [own](const GridChoice& choice) { return choice.id == own; });
  if (!listed) {
    std::string name = trim(member_text(member, "grid_name"));
    choices.push_back({own, name.empty() ? "网格#" + std::to_string(own) : name});
  }
  return choices;
}

std::string member_status_text(const Json& member) {
  std::string label = trim(member_text(member, "is_current_label"));
  if (!label.empty()) return label;
  // A blank label falls back to the is_current flag as truthy reads it.
  return truthy(member.value("is_current", Json())) ? "在任" : "卸任";
}

MemberSave new_member(const TeamInfo& team, const Json* resident, const Json& fields,
                      std::optional<long long> grid_id) {
  MemberSave save;
  if (!resident) {
    save.refusal = "请先选择居民";
    return save;
  }
  std::string role = trim(field(fields, "role_title"));
  std::string address = trim(field(fields, "address"));
  // A blank typed address falls back to the resident's stored one.
  if (address.empty()) address = trim(member_text(*resident, "address"));
  save.body = Json{{"resident_id", id_value(*resident, "id")},
                   {"role_title", role.empty() ? team.default_role : role},
                   {"duty_desc", trim(field(fields, "duty_desc"))},
                   {"team_type", team.type}};
  // Terms are checked after the core fields are set; on a refusal, address, remark, is_current and
  // grid_id are not added.
  if (!put_terms(fields, save.body, save.refusal)) return save;
  save.body["address"] = address;
  save.body["remark"] = trim(field(fields, "remark"));
  save.body["is_current"] = true;
  // Only grid workers send grid_id; the other teams' bodies carry no grid_id key.
  if (team.type == "grid") save.body["grid_id"] = grid_value(grid_id);
  return save;
}

MemberSave new_outside_cadre(const Json& fields) {
  MemberSave save;
  std::string name = trim(field(fields, "name"));
  if (name.empty()) {
    save.refusal = "请填写姓名";
    return save;
  }
  std::string role = trim(field(fields, "role_title"));
  // The role defaults to 驻村干部 and team_type is always stationed. Gender is tested untrimmed: an
  // empty field becomes "未知", and anything else, spaces included, is sent as typed.
  save.body = Json{{"name", name},
                   {"gender", field(fields, "gender").empty() ? "未知" : field(fields, "gender")},
                   {"phone", trim(field(fields, "phone"))},
                   {"role_title", role.empty() ? "驻村干部" : role},
                   {"duty_desc", trim(field(fields, "duty_desc"))},
                   {"team_type", "stationed"}};
  if (!put_terms(fields, save.body, save.refusal)) return save;
  save.body["address"] = trim(field(fields, "address"));
  save.body["remark"] = trim(field(fields, "remark"));
  save.body["is_current"] = true;
  return save;
}

MemberSave edited_member(const TeamInfo& team, const Json& member, const Json& fields,
                         std::optional<long long> grid_id) {
  MemberSave save;
  // An edit keeps the stored resident id and the stored in-office state. role_title is taken as
  // typed with no team default, so a blank role is sent empty.
  save.body = Json{{"resident_id", id_value(member, "resident_id")},
                   {"role_title", trim(field(fields, "role_title"))},
                   {"duty_desc", trim(field(fields, "duty_desc"))}};
  if (!put_terms(fields, save.body, save.refusal)) return save;
  save.body["address"] = trim(field(fields, "address"));
  save.body["remark"] = trim(field(fields, "remark"));
  save.body["is_current"] = truthy(member.value("is_current", Json()));
  save.body["team_type"] = team.type;
  if (team.type == "grid") save.body["grid_id"] = grid_value(grid_id);
  // Outside cadres are the members with no positive resident_id. Only they send name, phone and
  // gender, and a blank name refuses after the rest of the body has been filled.
  if (is_outside_cadre(member)) {
    std::string name = trim(field(fields, "name"));
    if (name.empty()) {
      save.refusal = "请填写姓名";
      return save;
    }
    save.body["name"] = name;
    save.body["phone"] = trim(field(fields, "phone"));
    save.body["gender"] = field(fields, "gender").empty() ? "未知" : field(fields, "gender");
  }
  return save;
}

Json toggled_member(const Json& member) {
  // Every stored field is sent back with is_current negated. team_type and grid_id come from the
  // record itself, so no TeamInfo is needed.
  Json body = Json{{"resident_id", id_value(member, "resident_id")},
                   {"name", member_text(member, "name")},
                   {"gender", member_text(member, "gender")},
                   {"phone", member_text(member, "phone")},
                   {"role_title", member_text(member, "role_title")},
                   {"duty_desc", member_text(member, "duty_desc")},
                   {"team_type", member_text(member, "team_type")},
                   {"grid_id", id_value(member, "grid_id")},
                   {"address", member_text(member, "address")},
                   {"remark", member_text(member, "remark")},
                   {"is_current", !truthy(member.value("is_current", Json()))}};
  // Blank term dates go back as null rather than ""; present ones are trimmed but not checked
  // again.
  for (const char* key : {"term_start", "term_end"}) {
    std::string date = trim(member_text(member, key));
    body[key] = date.empty() ? Json() : Json(date);
  }
  return body;
}

// Any resident_id that as_number reads as zero or below counts as outside.
bool is_outside_cadre(const Json& member) {
  return as_number(member.value("resident_id", Json())) <= 0;
}

}  // namespace orvel::client
