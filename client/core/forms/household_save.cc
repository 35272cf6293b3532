/*
 * Turns the household form's entries into the household body and, for each ticked allowance
 * register, the row to add once the household exists. allowance_registers lists each register's
 * form keys, register fields, labels and kinds. field_value reads a field by its kind, and
 * kind_word supplies the refusal's ending. The file also reads a group choice and the land area
 * dialog's text, and prints numbers in their shortest form.
 */
#include "client/core/forms/household_save.h"

#include <charconv>

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// One allowance register's fields in the household form: (form key, register field, label).
struct RegisterField {
  const char* key;
  const char* field;
  const char* label;
};

// How a register field's text is read: text is trimmed, count is a whole number defaulting to 1,
// amount is a number defaulting to 0, and date is an optional date.
enum class Kind { text, count, amount, date };

struct AllowanceRegister {
  // flag is the tick box's form key and is also sent in the body. kind is the register name paired
  // with the row in HouseholdSave::registers.
  const char* flag;
  const char* kind;
  std::vector<std::pair<RegisterField, Kind>> fields;
};

const std::vector<AllowanceRegister>& allowance_registers() {
  // A function-local static, built once on the first call and shared afterwards.
  static const std::vector<AllowanceRegister> registers = {
      {"is_dibao",
       "dibao_households",
       {{{"dibao_id_card", "id_card", "身份证"}, Kind::text},
        {{"dibao_phone", "phone", "手机"}, Kind::text},
        {{"dibao_member_count", "member_count", "保障人数"}, Kind::count},
        {{"dibao_category", "category", "低保类别"}, Kind::text},
        {{"dibao_monthly_amount", "monthly_amount", "月保障金"}, Kind::amount},
        {{"dibao_start_date", "start_date", "开始日期"}, Kind::date},
        {{"dibao_address", "address", "地址"}, Kind::text}}},
      {"is_tekun",
       "tekun_households",
       {{{"tekun_id_card", "id_card", "身份证"}, Kind::text},
        {{"tekun_phone", "phone", "手机"}, Kind::text},
        {{"tekun_support_type", "support_type", "供养方式"}, Kind::text},
        {{"tekun_monthly_amount", "monthly_amount", "月救助金"}, Kind::amount},
        {{"tekun_start_date", "start_date", "开始日期"}, Kind::date},
        {{"tekun_address", "address", "地址"}, Kind::text}}},
  };
  return registers;
}

// The value of one field as the body carries it; ok false when it does not read as its kind.
FormValue field_value(const std::string& text, Kind kind) {
  switch (kind) {
    case Kind::text:
      return {true, Json(trim(text))};
    case Kind::count: {
      FormValue v = whole_number(text);
      // A blank count becomes 1 and a blank amount becomes 0, while a blank date stays null. Bad
      // text keeps ok false.
      if (v.ok && v.value.is_null()) v.value = 1;
      return v;
    }
    case Kind::amount: {
      FormValue v = optional_number(text);
      if (v.ok && v.value.is_null()) v.value = 0;
      return v;
    }
    case Kind::date:
      return optional_date(text);
  }
  // Reached only for a value outside the enum, and gives ok with null.
  return {};
}

const char* kind_word(Kind kind) {
  switch (kind) {
    case Kind::count:
      return "请填写整数";
    case Kind::amount:
      return "请填写数字";
    case Kind::date:
      return "请填写日期，如 2024-01-01";
    case Kind::text:
      break;
  }
  // Text never fails to read, so it has no refusal ending.
  return "";
}

}  // namespace

std::string group_choice_text(const Json& group) {
  return std::to_string(as_number(group.value("id", Json()))) + " · " + member_text(group, "name");
}

Json group_choice_id(const std::string& choice) {
  // Without "·", find gives npos and the whole choice is read. "未分组" then fails whole_number and
  // gives null. For example, "3 · 一组" becomes "3 " before trimming and reads as 3. Zero or a
  // negative number also gives null.
  std::string head = trim(choice.substr(0, choice.find("·")));
  FormValue id = whole_number(head);
  if (!id.ok || id.value.is_null() || id.value.get<long long>() <= 0) return nullptr;
  return id.value;
}

HouseholdSave household_save(const Json& entered) {
  HouseholdSave save;
  // The refusal drops the body and any rows collected so far, so a refused save carries nothing to
  // send. It returns a copy of save.
  auto refuse = [&save](std::string text, std::string field) {
    save.refusal = std::move(text);
    save.refused_field = std::move(field);
    save.body = Json();
    save.registers.clear();
    return save;
  };
  Json& body = save.body = Json::object();
  for (const char* key : {"household_no", "head_name", "remark"}) {
    body[key] = trim(member_text(entered, key));
  }
  FormValue area = optional_number(member_text(entered, "land_area"));
  if (!area.ok) return refuse("户主耕地面积请填写数字（亩）", "land_area");
  // A blank land area is sent as 0, not null.
  body["land_area"] = area.value.is_null() ? Json(0) : area.value;
  FormValue house = whole_number(member_text(entered, "house_id"));
  if (!house.ok) return refuse("房屋ID请填写整数", "house_id");
  body["house_id"] = house.value;
  // The group choice never refuses: an unreadable choice just sends a null group.
  body["group_id"] = group_choice_id(member_text(entered, "group"));

  // The valid fields of every register go into the body under their form keys, ticked or not. A
  // register row is kept only when its box is ticked.
  for (const auto& reg : allowance_registers()) {
    bool ticked = truthy(entered.value(reg.flag, Json()));
    body[reg.flag] = ticked;
    Json row = Json::object();
    for (const auto& [field, kind] : reg.fields) {
      FormValue v = field_value(member_text(entered, field.key), kind);
      if (!v.ok) {
        // An unticked register sends nothing: what it holds cannot stop the save.
        if (!ticked) continue;
        return refuse(std::string(field.label) + kind_word(kind), field.key);
      }
      body[field.key] = v.value;
      row[field.field] = v.value;
    }
    if (!ticked) continue;
    // The row takes the trimmed head name already put in the body.
    row["head_name"] = body["head_name"];
    save.registers.emplace_back(reg.kind, std::move(row));
  }
  return save;
}

LandArea land_area(const std::string& text) {
  FormValue v = optional_number(text);
  if (!v.ok) return {0, "面积请填写数字（亩）"};
  double value = v.value.is_null() ? 0 : v.value.get<double>();
  // Blank text is 0, so only a typed negative value is refused. Every refusal carries value 0.
  if (value < 0) return {0, "面积不能为负"};
  return {value, ""};
}

std::string shortest_number(const Json& value) {
  // Integers are printed as they are. Doubles go through to_chars' shortest round-trip form, so
  // 2.5 gives "2.5" and 3.0 gives "3". Text is read as a number first: blank text gives "0", and
  // unreadable text is returned trimmed.
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  double d = 0;
  if (value.is_number()) {
    d = value.get<double>();
  } else {
    FormValue v = optional_number(json_text(value));
    if (!v.ok) return trim(json_text(value));
    if (!v.value.is_null()) d = v.value.get<double>();
  }
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
  return std::string(buffer, end);
}

}  // namespace orvel::client
