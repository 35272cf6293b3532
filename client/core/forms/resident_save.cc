/*
 * Fills the resident form from a record and its register records, and turns the form's entries
 * back into the save body. The key tables map form keys to record keys for the veteran, party and
 * disability registers. read_id_number derives gender, birth date and an age line from an identity
 * number. resident_save checks the name, gender and household id in that order, then each ticked
 * register's dates or amounts, and stops at the first failure.
 */
#include "client/core/forms/resident_save.h"

#include <utility>
#include <vector>

#include "base/id_card.h"
#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"
#include "client/core/party/party_forms.h"

namespace orvel::client {

namespace {

// The texts the form and the body share. They are copied into the form as they are and trimmed on
// save.
const char* const kOwnTexts[] = {"name",          "id_card",   "phone",  "ethnicity", "education",
                                 "identity_info", "work_info", "remark", "relation"};

const char* const kVeteranTexts[] = {"veteran_military_type", "veteran_rank_title",
                                     "veteran_disability_level", "veteran_merit_info",
                                     "veteran_address"};
// Date fields paired with the labels used in their refusals. The same pattern is used for the
// disability amounts below.
const std::pair<const char*, const char*> kVeteranDates[] = {
    {"veteran_enlist_date", "入伍时间"}, {"veteran_discharge_date", "退伍时间"}};

const char* const kPartyTexts[] = {"party_duty", "party_introducer", "party_address"};

const char* const kDisabilityTexts[] = {"disability_type", "disability_level",
                                        "disability_certificate_no", "disability_address"};
const std::pair<const char*, const char*> kDisabilityAmounts[] = {
    {"disability_nursing_amount", "护理补贴"}, {"disability_living_amount", "生活补贴"}};

// A register record's field under the form's key: (form key, record key).
const std::pair<const char*, const char*> kVeteranRecord[] = {
    {"veteran_enlist_date", "enlist_date"},
    {"veteran_discharge_date", "discharge_date"},
    {"veteran_military_type", "military_type"},
    {"veteran_rank_title", "rank_title"},
    {"veteran_disability_level", "disability_level"},
    {"veteran_merit_info", "merit_info"},
    {"veteran_address", "address"}};
// The branch id and name are copied too, so the form shows the stored branch.
const std::pair<const char*, const char*> kPartyRecord[] = {
    {"party_branch_id", "party_branch_id"}, {"party_branch", "party_branch"},
    {"party_join_date", "join_date"},       {"party_duty", "duty"},
    {"party_introducer", "introducer"},     {"party_address", "address"}};
// The certificate number's record key differs from its form key, as do the two amounts.
const std::pair<const char*, const char*> kDisabilityRecord[] = {
    {"disability_type", "disability_type"},
    {"disability_level", "disability_level"},
    {"disability_certificate_no", "certificate_no"},
    {"disability_nursing_amount", "nursing_amount"},
    {"disability_living_amount", "living_amount"},
    {"disability_address", "address"}};

// The id of the fetched branch called name; null when none is.
Json branch_id_of(const Json& branches, const std::string& name) {
  // The first branch with a matching name and an id wins, so duplicate names resolve to the
  // earliest one.
  if (!branches.is_array()) return nullptr;
  for (const auto& branch : branches) {
    if (member_text(branch, "name") == name && branch.contains("id")) return branch["id"];
  }
  return nullptr;
}

// The template takes each table by reference with its size, so one loop serves all three tables.
template <size_t N>
void copy_record(Json& values, const Json& record,
                 const std::pair<const char*, const char*> (&fields)[N]) {
  // Keys missing from the record become null in the form.
  for (const auto& [key, from] : fields) values[key] = record.value(from, Json());
}

}  // namespace

IdReading read_id_number(const std::string& id_card) {
  IdReading reading;
  auto info = parse_id_card(id_card);
  // An unreadable number leaves valid false and only sets the dash age line.
  if (!info) {
    reading.age_line = "年龄：—（证号无效或不完整）";
    return reading;
  }
  reading.valid = true;
  reading.gender = info->gender;
  reading.birth_date = format_date(info->birth_date);
  // The age line carries the age from the parsed number, followed by the formatted birth date in
  // brackets.
  reading.age_line = "年龄：" + std::to_string(info->age) + "岁（" + reading.birth_date + "）";
  return reading;
}

Json resident_form_values(const Json& item, const Json& specials) {
  Json values = Json::object();
  for (const char* key : kOwnTexts) values[key] = member_text(item, key);
  values["gender"] = member_text(item, "gender");
  // household_id is read only from an object item; otherwise it is null.
  values["household_id"] = item.is_object() ? item.value("household_id", Json()) : Json();
  values["birth_date"] = member_text(item, "birth_date");

  const Json veteran = specials.is_object() ? specials.value("veteran", Json()) : Json();
  const Json party = specials.is_object() ? specials.value("party_member", Json()) : Json();
  const Json disabled = specials.is_object() ? specials.value("disabled", Json()) : Json();
  // Each register's tick box follows whether its record is an object.
  values["is_veteran"] = veteran.is_object();
  values["is_party_member"] = party.is_object();
  values["is_disabled"] = disabled.is_object();
  if (veteran.is_object()) {
    std::string status = member_text(veteran, "service_status");
    // An empty stored status shows as "退役军人". The party status below defaults to "正式党员" the same
    // way.
    values["veteran_service_status"] = status.empty() ? "退役军人" : status;
    copy_record(values, veteran, kVeteranRecord);
  }
  if (party.is_object()) {
    std::string status = member_text(party, "party_status");
    values["party_status"] = status.empty() ? "正式党员" : status;
    copy_record(values, party, kPartyRecord);
  }
  if (disabled.is_object()) copy_record(values, disabled, kDisabilityRecord);
  return values;
}

ResidentSave resident_save(const Json& entered, const Json& branches,
                           const std::string& stored_birth_date) {
  ResidentSave save;
  auto refuse = [&save](std::string text, std::string field) {
    save.refusal = std::move(text);
    save.refused_field = std::move(field);
    save.body = Json();
    return save;
  };
  Json& body = save.body = Json::object();
  for (const char* key : kOwnTexts) body[key] = trim(member_text(entered, key));
  // The name is required; it is already a trimmed string here.
  if (body["name"].get<std::string>().empty()) return refuse("请填写姓名", "name");

  IdReading reading = read_id_number(body["id_card"].get<std::string>());
  // A valid identity number overrides the typed gender and supplies the birth date. Otherwise the
  // typed gender and stored_birth_date are used.
  std::string gender = reading.valid ? reading.gender : trim(member_text(entered, "gender"));
  if (gender.empty()) gender = "未知";
  // Anything else, such as "M", is refused. A blank gender has already become "未知".
  if (gender != "男" && gender != "女" && gender != "未知") {
    return refuse("性别请填写：男 / 女 / 未知", "gender");
  }
  body["gender"] = gender;
  std::string birth = reading.valid ? reading.birth_date : stored_birth_date;
  // An empty birth date is sent as null.
  body["birth_date"] = birth.empty() ? Json() : Json(birth);

  FormValue household = whole_number(member_text(entered, "household_id"));
  if (!household.ok) return refuse("户籍户ID请填写整数", "household_id");
  body["household_id"] = household.value;

  body["is_veteran"] = truthy(entered.value("is_veteran", Json()));
  if (body["is_veteran"]) {
    std::string status = trim(member_text(entered, "veteran_service_status"));
    // Any status other than "现役军人" is sent as "退役军人". When the veteran box is unticked, no veteran
    // keys are sent at all.
    body["veteran_service_status"] = status == "现役军人" ? status : "退役军人";
    for (const char* key : kVeteranTexts) body[key] = trim(member_text(entered, key));
    for (const auto& [key, label] : kVeteranDates) {
      FormValue date = optional_date(member_text(entered, key));
      if (!date.ok) return refuse(std::string(label) + "请填写日期，如 1990-01-01", key);
      body[key] = date.value;
    }
  }

  body["is_party_member"] = truthy(entered.value("is_party_member", Json()));
  if (body["is_party_member"]) {
    std::string status = trim(member_text(entered, "party_status"));
    if (status.empty()) status = "正式党员";
    std::string branch = trim(member_text(entered, "party_branch"));
    // The branch is cleared when the status is not a member status or the branch is kNoBranch. A
    // named branch missing from branches keeps its name with a null id.
    if (!is_party_member_status(status) || branch == kNoBranch) branch.clear();
    body["party_status"] = status;
    body["party_branch"] = branch;
    body["party_branch_id"] = branch.empty() ? Json() : branch_id_of(branches, branch);
    FormValue joined = optional_date(member_text(entered, "party_join_date"));
    if (!joined.ok) return refuse("入党日期请填写日期，如 2001-07-01", "party_join_date");
    body["party_join_date"] = joined.value;
    for (const char* key : kPartyTexts) body[key] = trim(member_text(entered, key));
  } else {
    body["party_status"] = "";
    body["party_branch"] = "";
    body["party_branch_id"] = nullptr;
    body["party_join_date"] = nullptr;
    for (const char* key : kPartyTexts) body[key] = "";
  }

  body["is_disabled"] = truthy(entered.value("is_disabled", Json()));
  // When the disability box is unticked, no disability keys are sent. A blank subsidy is sent as
  // 0.
  if (body["is_disabled"]) {
    for (const char* key : kDisabilityTexts) body[key] = trim(member_text(entered, key));
    for (const auto& [key, label] : kDisabilityAmounts) {
      FormValue amount = optional_number(member_text(entered, key));
      if (!amount.ok) return refuse(std::string(label) + "请填写数字（元/月）", key);
      body[key] = amount.value.is_null() ? Json(0) : amount.value;
    }
  }
  return save;
}

}  // namespace orvel::client
