#pragma once
// The party page's data: its summary line and roster title, the branch choices, and what the
// branch, status, member and award dialogs send.

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"
#include "client/core/forms/resident_save.h"

namespace orvel::client {

// The three stages of a party member, in the order of the view switch.
extern const std::vector<std::string> PARTY_STATUSES;

// Whether status is that of a member of a branch (full or probationary, in its long or short
// form) rather than an activist's.
bool is_party_member_status(const std::string& status);

// The party status in a person's register records (specials.party_member), or "".
std::string party_status_of(const Json& specials);

// "支部 {branches} · 名册 {members_total}人（正式 … / 预备 … / 积极分子 …） · 本年优秀评选 …".
std::string party_summary_line(const Json& summary);

// "{branch} · {status}（{n}人）", or "请先在左侧选择党支部" without a branch.
std::string roster_title(const std::string& branch, const std::string& status, long long n);

// The award list's year filter: the typed year when it is all digits, else nothing.
std::optional<std::string> award_year_param(const std::string& typed);

struct BranchChoice {
  long long id = 0;  // 0: kNoBranch
  std::string label;
};

// kNoBranch (resident_save.h) first, then every branch by its name (else "支部#{id}").
std::vector<BranchChoice> branch_choices(const std::vector<Json>& branches);

struct PartySave {
  std::string refusal;  // empty: body is ready to send
  Json body;
};

// A branch from its form (name, code, secretary_name, phone, address, remark): "请填写支部名称"
// without a name.
PartySave branch_save(const Json& fields);

// The member's record with party_status changed to status, every other field as stored
// (gender "未知" when empty).
Json converted_member(const Json& record, const std::string& status);

// The member's record with the edit form's fields (party_status, join_date, duty, introducer,
// address, remark) and the chosen branch; a join date that does not read is refused.
PartySave edited_party_member(const Json& record, const Json& fields, const BranchChoice& branch);

// An award from its form (name, id_card, party_branch, award_year, award_title, award_level,
// award_date, remark), for the roster member when one was chosen: award_year a whole number
// (this_year when empty), award_title "优秀党员" when empty, award_date null when empty.
PartySave award_save(const Json& fields, const Json* member, int this_year);

// The body of the person card's branch binding: the resident's record (item, specials of
// GET /api/residents/{rid}) with all it holds, made a party member of branch with the fields
// (party_status, party_join_date, party_duty). "请选择党支部" without a branch.
struct ResidentBinding {
  std::string refusal;
  Json body;
};
ResidentBinding branch_binding(const Json& item, const Json& specials, const BranchChoice& branch,
                               const Json& fields);

}  // namespace orvel::client
