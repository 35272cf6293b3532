/*
 * Turns the party page's form fields and stored records into request bodies and display strings.
 * branch_save, edited_party_member, award_save and branch_binding each return a refusal and a
 * body; when a check fails only the refusal is filled and the body stays unset, so callers send
 * the body only when the refusal is empty. converted_member and edited_party_member both start
 * from record_base, so the person's identity fields go back as stored while the party fields are
 * rewritten. branch_choices builds the BranchChoice list that edited_party_member and
 * branch_binding receive, where id 0 stands for no branch.
 */
#include "client/core/party/party_forms.h"

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/forms/resident_save.h"
#include "client/core/json_text.h"

namespace orvel::client {

const std::vector<std::string> PARTY_STATUSES = {"正式党员", "预备党员", "入党积极分子"};

namespace {

std::string count_of(const Json& summary, const char* key) {
  return std::to_string(as_number(summary.value(key, Json())));
}

std::string text_of(const Json& fields, const char* key) {
  return trim(member_text(fields, key));
}

// Ids that are missing or not positive become JSON null, so the server never receives 0:
// resident_id 0 sends null, while 17 sends 17.
Json id_or_null(const Json& record, const char* key) {
  long long id = as_number(record.value(key, Json()));
  return id > 0 ? Json(id) : Json();
}

// The fields of a member's record every change sends back as they are.
Json record_base(const Json& record) {
  // A blank gender goes out as "未知"; name, id_card and phone are passed untrimmed, as stored.
  std::string gender = trim(member_text(record, "gender"));
  Json body = Json{{"resident_id", id_or_null(record, "resident_id")},
                   {"name", member_text(record, "name")},
                   {"id_card", member_text(record, "id_card")},
                   {"phone", member_text(record, "phone")},
                   {"gender", gender.empty() ? "未知" : gender}};
  return body;
}

}  // namespace

// Accepts the long labels and their two-character short forms; "入党积极分子" and any other text count
// as not a member.
bool is_party_member_status(const std::string& status) {
  return status == "正式党员" || status == "预备党员" || status == "正式" || status == "预备";
}

std::string party_status_of(const Json& specials) {
  // A specials that is not an object yields "" without further lookup; otherwise the status is
  // read from specials.party_member.party_status.
  if (!specials.is_object()) return "";
  return member_text(specials.value("party_member", Json()), "party_status");
}

std::string party_summary_line(const Json& summary) {
  return "支部 " + count_of(summary, "branches") + " · 名册 " + count_of(summary, "members_total") +
         "人（正式 " + count_of(summary, "full_members") + " / 预备 " +
         count_of(summary, "probationers") + " / 积极分子 " + count_of(summary, "activists") +
         "） · 本年优秀评选 " + count_of(summary, "awards_this_year");
}

std::string roster_title(const std::string& branch, const std::string& status, long long n) {
  // A branch of only spaces counts as none. Otherwise branch and status are shown untrimmed, so
  // ("一支部", "正式党员", 12) gives "一支部 · 正式党员（12人）".
  if (trim(branch).empty()) return "请先在左侧选择党支部";
  return branch + " · " + status + "（" + std::to_string(n) + "人）";
}

std::optional<std::string> award_year_param(const std::string& typed) {
  std::string year = trim(typed);
  // After trimming, a year with any non-digit, such as "第三年", gives no filter at all rather than a
  // partial one.
  if (year.empty() || !is_all_digits(year)) return std::nullopt;
  return year;
}

std::vector<BranchChoice> branch_choices(const std::vector<Json>& branches) {
  // The no-branch choice carries id 0. Branches whose id is missing or not positive are skipped,
  // so 0 stays unique and edited_party_member and branch_binding can read it as no branch.
  std::vector<BranchChoice> choices = {{0, kNoBranch}};
  for (const auto& branch : branches) {
    long long id = as_number(branch.value("id", Json()));
    if (id <= 0) continue;
    std::string name = trim(member_text(branch, "name"));
    // A branch without a name is labelled by its id, so id 5 shows "支部#5".
    choices.push_back({id, name.empty() ? "支部#" + std::to_string(id) : name});
  }
  return choices;
}

PartySave branch_save(const Json& fields) {
  PartySave save;
  // The name is the only required field; all six fields go out trimmed, and blank ones are sent as
  // empty strings.
  if (text_of(fields, "name").empty()) {
    save.refusal = "请填写支部名称";
    return save;
  }
  save.body = Json::object();
  for (const char* key : {"name", "code", "secretary_name", "phone", "address", "remark"}) {
    save.body[key] = text_of(fields, key);
  }
  return save;
}

Json converted_member(const Json& record, const std::string& status) {
  Json body = record_base(record);
  body["party_branch"] = member_text(record, "party_branch");
  body["party_branch_id"] = id_or_null(record, "party_branch_id");
  // An empty join date is sent as null rather than ""; a present one is only trimmed, not checked
  // as a date.
  std::string joined = trim(member_text(record, "join_date"));
  body["join_date"] = joined.empty() ? Json() : Json(joined);
  for (const char* key : {"duty", "introducer", "address", "remark"}) {
    body[key] = member_text(record, key);
  }
  body["party_status"] = status;
  return body;
}

PartySave edited_party_member(const Json& record, const Json& fields, const BranchChoice& branch) {
  PartySave save;
  // The join date is checked before any body is built, so a bad date leaves only the refusal
  // filled.
  FormValue joined = optional_date(member_text(fields, "join_date"));
  if (!joined.ok) {
    save.refusal = "入党日期格式不正确（YYYY-MM-DD）";
    return save;
  }
  save.body = record_base(record);
  // With the no-branch choice both branch fields are cleared: the name becomes "" and the id null.
  save.body["party_branch"] = branch.id > 0 ? branch.label : std::string();
  save.body["party_branch_id"] = branch.id > 0 ? Json(branch.id) : Json();
  // party_status is taken as typed and trimmed, with no check against PARTY_STATUSES.
  save.body["party_status"] = text_of(fields, "party_status");
  save.body["join_date"] = joined.value;
  for (const char* key : {"duty", "introducer", "address", "remark"}) {
    save.body[key] = text_of(fields, key);
  }
  return save;
}

PartySave award_save(const Json& fields, const Json* member, int this_year) {
  PartySave save;
  // Both values are parsed first, but the year is checked first, so when both are wrong only the
  // year's refusal shows.
  FormValue year = whole_number(member_text(fields, "award_year"));
  FormValue date = optional_date(member_text(fields, "award_date"));
  if (!year.ok) {
    save.refusal = "评选年度须为整数";
    return save;
  }
  if (!date.ok) {
    save.refusal = "表彰日期格式不正确（YYYY-MM-DD）";
    return save;
  }
  save.body = Json::object();
  // Without a chosen roster member the body has no party_member_id or resident_id keys at all,
  // only the typed name, id_card and branch.
  if (member) {
    save.body["party_member_id"] = id_or_null(*member, "id");
    save.body["resident_id"] = id_or_null(*member, "resident_id");
  }
  for (const char* key : {"name", "id_card", "party_branch"}) save.body[key] = text_of(fields, key);
  // An empty year falls back to this_year, sent as a number.
  save.body["award_year"] = year.value.is_null() ? Json(this_year) : year.value;
  std::string title = text_of(fields, "award_title");
  save.body["award_title"] = title.empty() ? "优秀党员" : title;
  save.body["award_level"] = text_of(fields, "award_level");
  save.body["award_date"] = date.value;
  save.body["remark"] = text_of(fields, "remark");
  return save;
}

ResidentBinding branch_binding(const Json& item, const Json& specials, const BranchChoice& branch,
                               const Json& fields) {
  ResidentBinding binding;
  if (branch.id <= 0) {
    binding.refusal = "请选择党支部";
    return binding;
  }
  // The resident's whole form is rebuilt from item and specials and run through resident_save, so
  // the binding is also refused on any of resident_save's own refusals, not only on the party
  // fields.
  Json values = resident_form_values(item, specials);
  values["is_party_member"] = true;
  for (const char* key : {"party_status", "party_join_date", "party_duty"}) {
    values[key] = member_text(fields, key);
  }
  ResidentSave save = resident_save(values, Json::array(), member_text(item, "birth_date"));
  if (!save.refusal.empty()) {
    binding.refusal = save.refusal;
    return binding;
  }
  // The branch is the one chosen, whatever the stage: an activist belongs to a branch too.
  save.body["party_branch_id"] = branch.id;
  save.body["party_branch"] = branch.label;
  binding.body = std::move(save.body);
  return binding;
}

}  // namespace orvel::client
