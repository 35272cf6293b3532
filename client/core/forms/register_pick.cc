/*
 * Builds the picker lines and join bodies for the special registers. A resident body copies the
 * person's identity fields and reads the typed extras by key suffix. A household body starts from
 * the household's data and lets the typed extras override it, except for blank contact fields. A
 * bad date, amount or count refuses with a null body.
 */
#include "client/core/forms/register_pick.h"

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The line is "#id" followed by each key's text after a space. An empty value still leaves its
// space.
std::string line(const Json& record, std::initializer_list<const char*> keys) {
  std::string out = "#" + std::to_string(as_number(record.value("id", Json())));
  for (const char* key : keys) out += " " + member_text(record, key);
  return out;
}

}  // namespace

std::string resident_pick_line(const Json& resident) {
  return line(resident, {"name", "id_card", "phone"});
}

std::string household_pick_line(const Json& household) {
  return line(household, {"household_no", "head_name", "house_address"});
}

RegisterJoin resident_register_body(const std::string& kind, const Json& resident,
                                    const Json& extras) {
  Json body = Json::object();
  body["resident_id"] = resident.value("id", Json());
  for (const char* key : {"name", "id_card", "phone"}) body[key] = member_text(resident, key);
  std::string gender = member_text(resident, "gender");
  // Any stored gender other than 男 or 女 is sent as 未知.
  body["gender"] = gender == "男" || gender == "女" ? gender : "未知";
  body["address"] = member_text(resident, "address");
  for (const auto& [key, value] : extras.items()) {
    std::string text = trim(json_text(value));
    // Keys ending in "date" are read as optional dates, so blank is null. Every other extra is
    // sent as trimmed text.
    if (ends_with(key, "date")) {
      FormValue date = optional_date(text);
      if (!date.ok) return {Json(), "日期请填写如 1990-01-01"};
      body[key] = date.value;
    } else {
      body[key] = text;
    }
  }
  // For veterans, any service status other than "现役军人", including a blank one, becomes "退役军人".
  // This applies only when the extras include service_status.
  if (kind == "veterans" && body.contains("service_status") &&
      body["service_status"] != "现役军人") {
    body["service_status"] = "退役军人";
  }
  return {body, ""};
}

RegisterJoin household_register_body(const Json& household, const Json& extras) {
  Json body = Json::object();
  body["household_id"] = household.value("id", Json());
  body["head_name"] = member_text(household, "head_name");
  body["id_card"] = member_text(household, "id_card");
  body["phone"] = member_text(household, "phone");
  std::string address = member_text(household, "house_address");
  // The house address is preferred, with the household's own address as the fallback.
  body["address"] = address.empty() ? member_text(household, "address") : address;
  long long members = as_number(household.value("member_count", Json()));
  // A missing, zero or negative member count starts at 1.
  body["member_count"] = members > 0 ? members : 1;
  for (const auto& [key, value] : extras.items()) {
    std::string text = trim(json_text(value));
    // The checks run in order: the "amount" suffix, then member_count, then the "date" suffix,
    // then plain text. A blank amount is sent as 0.
    if (ends_with(key, "amount")) {
      FormValue amount = optional_number(text);
      if (!amount.ok) return {Json(), "金额请填写数字"};
      body[key] = amount.value.is_null() ? Json(0) : amount.value;
    } else if (key == "member_count") {
      FormValue count = whole_number(text);
      if (!count.ok) return {Json(), "保障人数请填写整数"};
      // Left empty, the household's own count stands rather than a blanket 1.
      if (!count.value.is_null()) body[key] = count.value;
    } else if (ends_with(key, "date")) {
      FormValue date = optional_date(text);
      if (!date.ok) return {Json(), "日期请填写如 2024-01-01"};
      body[key] = date.value;
    } else if (!text.empty() ||
               (key != "id_card" && key != "phone" && key != "address" && key != "head_name")) {
      body[key] = text;
    }
  }
  return {body, ""};
}

}  // namespace orvel::client
