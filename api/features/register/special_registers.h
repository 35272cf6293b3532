#pragma once
// The special registers' shared steps: status normalisation, the lazy schema, the party-branch
// preparation, writing a register row from a body, the upsert by owner, ending a register's
// benefit records, and the synchronisation of the veteran, party and disability registers with
// a resident's flags (used by the resident routes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "features/register/special_kinds.h"
#include "http/validation.h"

namespace orvel {

// "现役" and "现役军人" (trimmed) give "现役军人"; everything else, empty included, "退役军人".
std::string normalize_service_status(std::string_view status);

// The three party statuses, in their order.
inline constexpr std::string_view kPartyStatuses[] = {"正式党员", "预备党员", "入党积极分子"};

// The three party statuses from their aliases: 正式(党员), 预备(党员), (入党)积极分子, 极积分子,
// 发展对象; empty and any other text give "正式党员".
std::string normalize_party_status(std::string_view status);

// The stored texts that read as the status: the status itself and its aliases ("" among those
// of 正式党员).
std::vector<std::string> party_status_texts(std::string_view status);

// The veteran's values before a write: the service status normalised.
void prepare_veteran(db::Connection& conn, Json& values);

// Party preparation of a row's values: normalises party_status; resolves the branch from
// party_branch_id (must exist: 400 "党支部不存在") or else from the trimmed party_branch name
// (found, or created), else 400 "请选择所属党支部"; sets both fields to the branch's id and name.
void prepare_party_member(db::Connection& conn, Json& values);

// The disability subsidies after a disabled_persons row was written through the register
// routes: the holder is the row's resident (with that resident's household) or else its
// identity number, the source reference "disabled_persons:{row id}".
void sync_register_subsidies(db::Connection& conn, int64_t row_id, const Json& values);

// The values of a row written from a register body: for each stored field, the body's value
// when the body carried the field (or there is no stored row), else the stored value. So a
// client that leaves a field out keeps what is stored, and an empty value sent clears it.
// Fields the kind takes together (the branch id and name) come from the body when it carries
// any of them.
Json register_values(const SpecialKind& kind, const Input& body, const db::Row* stored);

// The owner's rows of the register brought in line with a flag. Not enabled: every row of the
// owner goes. Enabled: the first row (lowest id) gets `values`, or a row of owner id plus
// `values` is inserted. `values` maps stored columns of the kind to values.
void upsert_by_owner(db::Connection& conn, const SpecialKind& kind, int64_t owner_id, bool enabled,
                     const Json& values);

// Ends (end_date = today) the current benefit records of the kind's benefit types tied to a
// register row: by its resident_id when set, else by its non-empty identity number, else, for
// household registers, by its household_id.
void end_register_benefits(db::Connection& conn, const SpecialKind& kind, const db::Row& row);

// The fields a resident body carries for the registers: the flags is_veteran,
// is_party_member, is_disabled, is_dibao, is_tekun and the prefixed register fields. The
// resident routes append it to their own model so the fields are declared once.
const Model& resident_special_fields();

// Brings the veteran, party and disability registers and the disability subsidies of the
// resident in line with the resident body (after apply_id_card_to_resident_body; parsed with a
// model holding name, id_card, phone, gender, household_id and resident_special_fields()).
// The rows copy name, identity number, phone and gender from the body; a register field the
// body leaves out keeps its stored value. A party member needs a branch (400 as in
// prepare_party_member).
void sync_resident_specials(db::Connection& conn, int64_t resident_id, const Input& body);

}  // namespace orvel
