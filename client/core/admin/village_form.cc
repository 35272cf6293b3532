/*
 * Converts the village page's fields to a PUT /api/org body and an organisation record back to
 * fields and a preview line. Saving trims every field, needs a name, and sends both coordinates as
 * numbers or both as null.
 */
#include "client/core/admin/village_form.h"

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"

namespace orvel::client {

VillageSave village_save(const VillageFields& fields) {
  VillageSave save;
  std::string name = trim(fields.village_name);
  if (name.empty()) {
    save.refusal = "请填写村名";
    return save;
  }
  save.body = Json{{"village_name", name},
                   {"village_code", trim(fields.village_code)},
                   {"village_intro", trim(fields.village_intro)}};
  // With both coordinate fields blank, both are sent as null, clearing the office position.
  bool any_position = !trim(fields.office_lat).empty() || !trim(fields.office_lng).empty();
  if (!any_position) {
    save.body["office_lat"] = nullptr;
    save.body["office_lng"] = nullptr;
    return save;
  }
  FormValue lat = optional_number(fields.office_lat), lng = optional_number(fields.office_lng);
  // One filled and one blank is refused, since the blank one parses to null: lat "28.2" with lng
  // "" gives the refusal.
  if (!lat.ok || !lng.ok || lat.value.is_null() || lng.value.is_null()) {
    save.refusal = "村委会经纬度格式不正确";
    // The body is emptied, so a refused save carries no partial fields.
    save.body = Json();
    return save;
  }
  save.body["office_lat"] = lat.value;
  save.body["office_lng"] = lng.value;
  return save;
}

VillageFields village_fields(const Json& org) {
  return {member_text(org, "village_name"), member_text(org, "village_code"),
          member_text(org, "office_lat"), member_text(org, "office_lng"),
          member_text(org, "village_intro")};
}

std::string village_preview(const Json& org) {
  std::string title = trim(member_text(org, "display_title"));
  std::string text = "预览：" + (title.empty() ? std::string("乡簿系统") : title);
  if (std::string code = trim(member_text(org, "village_code")); !code.empty()) {
    text += "（编码 " + code + "）";
  }
  std::string lat = trim(member_text(org, "office_lat")),
              lng = trim(member_text(org, "office_lng"));
  // Coordinates show only when both are present.
  if (!lat.empty() && !lng.empty()) text += " · 村委会 " + lat + ", " + lng;
  return text;
}

}  // namespace orvel::client
