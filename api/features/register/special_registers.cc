/*
 * Holds the steps shared by the register routes and the resident routes: status normalisation, the
 * party-branch preparation, merging a body with a stored row, the upsert by owner, ending benefit
 * records, and the synchronisation driven by a resident's flags. kFlagRegisters maps prefixed
 * resident-body fields to register columns. resident_special_fields turns that table into
 * validation fields through register_field. sync_resident_specials walks the same table to write
 * veterans, party_members and disabled_persons rows, passing each through the kind's prepare and
 * then upsert_by_owner. Table and column names reach SQL only from the kinds and these constant
 * tables; request values go in as bound parameters.
 */
#include "features/register/special_registers.h"

#include <algorithm>
#include <stdexcept>

#include "base/clock.h"
#include "base/text.h"
#include "db/sql_text.h"
#include "features/register/disability_subsidies.h"
#include "http/json_values.h"

namespace orvel {

namespace {

// A body field and the stored column it fills.
struct BodyColumn {
  const char* body;
  const char* column;
};

// The registers a resident body edits through its flags.
struct FlagRegister {
  // Boolean field of the resident body that switches this register on or off for the resident.
  const char* flag;
  const char* table;
  // Each column must be a stored field of the register's kind, or upsert_by_owner throws, and a
  // key of field_specs, or register_field throws.
  std::vector<BodyColumn> fields;
};

// Walked in this order both by resident_special_fields, to declare the fields, and by
// sync_resident_specials, to write the rows.
const FlagRegister kFlagRegisters[] = {
    {"is_veteran",
     "veterans",
     {{"veteran_service_status", "service_status"},
      {"veteran_enlist_date", "enlist_date"},
      {"veteran_discharge_date", "discharge_date"},
      {"veteran_military_type", "military_type"},
      {"veteran_rank_title", "rank_title"},
      {"veteran_disability_level", "disability_level"},
      {"veteran_merit_info", "merit_info"},
      {"veteran_address", "address"},
      {"veteran_remark", "remark"}}},
    {"is_party_member",
     "party_members",
     {{"party_branch_id", "party_branch_id"},
      {"party_branch", "party_branch"},
      {"party_join_date", "join_date"},
      {"party_apply_date", "apply_date"},
      {"party_activist_date", "activist_date"},
      {"party_probation_date", "probation_date"},
      {"party_confirmation_date", "confirmation_date"},
      {"party_status", "party_status"},
      {"party_duty", "duty"},
      {"party_introducer", "introducer"},
      {"party_address", "address"},
      {"party_remark", "remark"}}},
    {"is_disabled",
     "disabled_persons",
     {{"disability_type", "disability_type"},
      {"disability_level", "disability_level"},
      {"disability_certificate_no", "certificate_no"},
      {"disability_nursing_amount", "nursing_amount"},
      {"disability_living_amount", "living_amount"},
      {"disability_address", "address"},
      {"disability_remark", "remark"}}},
};

// Accepted and validated like the register bodies, but not stored: the household registers
// are edited through their own routes.
const BodyColumn kAllowanceFields[] = {
    {"dibao_member_count", "member_count"},
    {"dibao_category", "category"},
    {"dibao_monthly_amount", "monthly_amount"},
    {"dibao_start_date", "start_date"},
    {"dibao_address", "address"},
    {"dibao_remark", "remark"},
    {"tekun_support_type", "support_type"},
    {"tekun_monthly_amount", "monthly_amount"},
    {"tekun_start_date", "start_date"},
    {"tekun_address", "address"},
    {"tekun_remark", "remark"},
};

// The personal fields every synchronised row copies from the resident.
const char* const kPersonalFields[] = {"name", "id_card", "phone", "gender"};

std::shared_ptr<const SpecialKind> kind_of(const char* table) {
  auto kind = find_special_kind(table);
  // Throws instead of returning null. A missing kind means a FlagRegister names an unregistered
  // table, which no request can correct.
  if (!kind) throw std::logic_error(std::string("no special register ") + table);
  return kind;
}

bool is_together(const SpecialKind& kind, const std::string& column) {
  // True when the column belongs to the kind's together group; of the five kinds, only
  // party_members lists any.
  return std::find(kind.together.begin(), kind.together.end(), column) != kind.together.end();
}

std::optional<db::Row> branch_named(db::Connection& conn, const std::string& name) {
  // When several branches share a name, the lowest id is chosen, so repeated lookups agree.
  return conn.query_one("SELECT id, name FROM party_branches WHERE name=%s ORDER BY id LIMIT 1",
                        {name});
}

}  // namespace

std::string normalize_service_status(std::string_view status) {
  std::string s = trim(status);
  // Compares after trimming; e.g. " 现役 " gives 现役军人, while any other text, a blank included, gives
  // 退役军人.
  return s == "现役" || s == "现役军人" ? "现役军人" : "退役军人";
}

namespace {

// Stored text → status. Texts that are none of these read as 正式党员 too.
constexpr std::pair<std::string_view, std::string_view> kPartyAliases[] = {
    {"", "正式党员"},         {"正式", "正式党员"},         {"正式党员", "正式党员"},
    {"预备", "预备党员"},     {"预备党员", "预备党员"},     {"积极分子", "入党积极分子"},
    {"入党积极分子", "入党积极分子"}, {"极积分子", "入党积极分子"}, {"发展对象", "入党积极分子"},
};

}  // namespace

std::string normalize_party_status(std::string_view status) {
  std::string s = trim(status);
  // Exact match against the alias table after trimming. The empty alias turns a blank status into
  // 正式党员, and the return below covers texts that are not in the table.
  for (const auto& [alias, normalised] : kPartyAliases) {
    if (s == alias) return std::string(normalised);
  }
  return "正式党员";
}

std::vector<std::string> party_status_texts(std::string_view status) {
  std::vector<std::string> texts;
  // Reverse lookup over the same table: 预备党员 yields 预备 and 预备党员, and 正式党员 yields "", 正式 and 正式党员.
  // A text that is not a normalised status yields an empty vector.
  for (const auto& [alias, normalised] : kPartyAliases) {
    if (normalised == status) texts.emplace_back(alias);
  }
  return texts;
}

void prepare_veteran(db::Connection&, Json& values) {
  // Only service_status is replaced; the other values are left as given.
  values["service_status"] = normalize_service_status(json_text(values["service_status"]));
}

void prepare_party_member(db::Connection& conn, Json& values) {
  values["party_status"] = normalize_party_status(json_text(values["party_status"]));
  std::optional<db::Row> branch;
  // A sent branch id takes precedence: the sent name is then ignored and replaced by the stored
  // branch's name.
  if (auto id = json_id(values["party_branch_id"])) {
    branch = conn.query_one("SELECT id, name FROM party_branches WHERE id=%s", {*id});
    if (!branch) fail(400, "党支部不存在");
  } else {
    std::string name = trim(json_text(values["party_branch"]));
    // Without an id, a trimmed non-empty name is required; an existing branch of that name is
    // reused, otherwise one is created.
    if (name.empty()) fail(400, "请选择所属党支部");
    branch = branch_named(conn, name);
    if (!branch) {
      try {
        int64_t id = conn.execute("INSERT INTO party_branches (name) VALUES (%s)", {name})
                         .lastrowid.value_or(0);
        // The branch is re-read by id, so both the id and the stored name come from the database.
        branch = conn.query_one("SELECT id, name FROM party_branches WHERE id=%s", {id});
      } catch (const db::IntegrityError&) {
        // A simultaneous save created the branch first: use it.
        branch = branch_named(conn, name);
      }
      // The name was valid, so failing to find or create its branch is a server error rather than
      // a 400.
      if (!branch) throw db::DatabaseError("party branch not created: " + name);
    }
  }
  // Both fields are overwritten, so after prepare the stored pair names the same branch.
  values["party_branch_id"] = branch->integer("id");
  values["party_branch"] = branch->text("name");
}

void sync_register_subsidies(db::Connection& conn, int64_t row_id, const Json& values) {
  SubsidyHolder holder;
  // The holder takes name and identity number from the written values. A resident id, when set,
  // also brings that resident's household.
  holder.resident_id = json_id(values["resident_id"]);
  holder.name = json_text(values["name"]);
  holder.id_card = json_text(values["id_card"]);
  if (holder.resident_id) {
    auto resident =
        conn.query_one("SELECT household_id FROM residents WHERE id=%s", {*holder.resident_id});
    // A resident id that matches no resident leaves household_id unset instead of failing.
    if (resident) holder.household_id = db::to_int((*resident)["household_id"]);
  }
  // The source reference ties the subsidies to this register row; e.g. row 42 gives
  // "disabled_persons:42", distinct from the "residents:{id}" reference that
  // sync_resident_specials uses.
  sync_disability_subsidies(
      conn, holder, json_text(values["disability_level"]), json_number(values["nursing_amount"]),
      json_number(values["living_amount"]), "disabled_persons:" + std::to_string(row_id));
}

Json register_values(const SpecialKind& kind, const Input& body, const db::Row* stored) {
  // E.g. a party update whose body carries only party_branch makes party_branch_id count as sent
  // too. Its body value then replaces the stored id, and prepare resolves the branch from the
  // name.
  bool together_sent = std::any_of(kind.together.begin(), kind.together.end(),
                                   [&](const std::string& f) { return body.has(f); });
  Json values = Json::object();
  for (const auto& field : kind.fields) {
    bool sent = body.has(field) || (together_sent && is_together(kind, field));
    // With no stored row (create), every field comes from the body. Kept values are converted back
    // to Json per column, so they pass through prepare and the bound parameters like sent ones.
    values[field] = !stored || sent ? body[field] : value_to_json((*stored)[field], field);
  }
  return values;
}

void upsert_by_owner(db::Connection& conn, const SpecialKind& kind, int64_t owner_id, bool enabled,
                     const Json& values) {
  const std::string owner = owner_column(kind);
  std::vector<std::string> columns;
  db::Params params;
  // Every key is checked before any SQL runs, so a wrong column throws logic_error without
  // touching the table. The owner column is refused because it is set only from owner_id.
  for (const auto& [column, value] : values.items()) {
    if (column == owner ||
        std::find(kind.fields.begin(), kind.fields.end(), column) == kind.fields.end()) {
      throw std::logic_error("not a stored field of " + kind.table + ": " + column);
    }
    columns.push_back(column);
    params.push_back(json_to_value(value));
  }
  // Disabling deletes every row of the owner, not only the first.
  if (!enabled) {
    conn.execute("DELETE FROM " + kind.table + " WHERE " + owner + "=%s", {owner_id});
    return;
  }
  auto first = conn.query_one(
      "SELECT id FROM " + kind.table + " WHERE " + owner + "=%s ORDER BY id LIMIT 1", {owner_id});
  // Only the lowest-id row is updated; other rows of the same owner are left as they are. An
  // existing row with empty values writes nothing.
  if (first) {
    if (columns.empty()) return;
    std::vector<std::string> sets;
    for (const auto& c : columns) sets.push_back(c + "=%s");
    // The row id is bound last, matching the WHERE placeholder after the SET list.
    params.push_back(first->integer("id"));
    conn.execute("UPDATE " + kind.table + " SET " + join(sets, ", ") + " WHERE id=%s", params);
    return;
  }
  // On insert the owner column leads, as the owner id leads kind.fields.
  columns.insert(columns.begin(), owner);
  params.insert(params.begin(), owner_id);
  conn.execute("INSERT INTO " + kind.table + " (" + join(columns, ", ") + ") VALUES (" +
                   placeholders(columns.size()) + ")",
               params);
}

void end_register_benefits(db::Connection& conn, const SpecialKind& kind, const db::Row& row) {
  if (kind.benefit_types.empty()) return;
  std::string condition;
  db::Value key;
  auto resident = db::to_int(row["resident_id"]);
  auto household = db::to_int(row["household_id"]);
  // Picks one key in order of preference: a non-zero resident_id, then a non-blank id_card, then,
  // for household kinds only, a non-zero household_id. With none of these, nothing is ended. E.g.
  // a row with household_id 7, no resident_id and a blank id_card ends the household's records
  // where household_id=7.
  if (resident && *resident != 0) {
    condition = "resident_id=%s";
    key = *resident;
  } else if (!trim(row.text("id_card")).empty()) {
    condition = "id_card=%s";
    key = row.text("id_card");
  } else if (kind.owner == SpecialOwner::kHousehold && household && *household != 0) {
    condition = "household_id=%s";
    key = *household;
  } else {
    return;
  }
  // Params follow placeholder order: today's date for SET, then the key, then one value per
  // benefit type. Only open records (end_date IS NULL) are closed, so repeating the call leaves
  // earlier end dates alone.
  db::Params params = {today_local_text(), key};
  for (const auto& type : kind.benefit_types) params.push_back(type);
  conn.execute("UPDATE resident_benefits SET end_date=%s WHERE " + condition +
                   " AND benefit_type IN (" + placeholders(kind.benefit_types.size()) +
                   ") AND end_date IS NULL",
               params);
}

const Model& resident_special_fields() {
  static const Model model = [] {
    // The five flags default to false. Each flag-register field and each allowance field is then
    // validated by its register column's rules under its prefixed body name; e.g.
    // dibao_monthly_amount gets monthly_amount's bounds.
    Model m = {boolean("is_veteran").def(false), boolean("is_party_member").def(false),
               boolean("is_disabled").def(false), boolean("is_dibao").def(false),
               boolean("is_tekun").def(false)};
    for (const auto& reg : kFlagRegisters) {
      for (const auto& f : reg.fields) m.push_back(register_field(f.column, f.body));
    }
    for (const auto& f : kAllowanceFields) m.push_back(register_field(f.column, f.body));
    return m;
  }();
  return model;
}

void sync_resident_specials(db::Connection& conn, int64_t resident_id, const Input& body) {
  for (const auto& reg : kFlagRegisters) {
    auto kind_row = kind_of(reg.table);
    const SpecialKind& kind = *kind_row;
    // A false flag deletes all of the resident's rows in that register.
    if (!body.boolean(reg.flag)) {
      upsert_by_owner(conn, kind, resident_id, false, Json::object());
      continue;
    }
    // Reads the lowest-id row, the same row that upsert_by_owner updates.
    auto stored = conn.query_one(
        "SELECT * FROM " + kind.table + " WHERE resident_id=%s ORDER BY id LIMIT 1", {resident_id});
    bool together_sent = std::any_of(reg.fields.begin(), reg.fields.end(), [&](const auto& f) {
      return is_together(kind, f.column) && body.has(f.body);
    });
    Json values = Json::object();
    // The personal fields come from the resident body on every write and replace the stored copy.
    for (const char* field : kPersonalFields) values[field] = body[field];
    for (const auto& f : reg.fields) {
      // The same merge as register_values, but keyed by the prefixed body name and filling the
      // register column.
      bool sent = body.has(f.body) || (together_sent && is_together(kind, f.column));
      values[f.column] =
          !stored || sent ? body[f.body] : value_to_json((*stored)[f.column], f.column);
    }
    // prepare runs after the merge, so a kept status or branch is normalised and resolved too.
    if (kind.prepare) kind.prepare(conn, values);
    upsert_by_owner(conn, kind, resident_id, true, values);
  }

  // The subsidies follow the disability row as it now stands (kept fields included); without
  // the flag they end, even for a resident who never had a row.
  std::string level;
  double nursing = 0, living = 0;
  // Amounts are read back from the row just written, so kept values count; a null amount reads as
  // 0.
  if (body.boolean("is_disabled")) {
    auto row = conn.query_one(
        "SELECT disability_level, nursing_amount, living_amount FROM disabled_persons "
        "WHERE resident_id=%s ORDER BY id LIMIT 1",
        {resident_id});
    if (row) {
      level = row->text("disability_level");
      nursing = db::to_double((*row)["nursing_amount"]).value_or(0);
      living = db::to_double((*row)["living_amount"]).value_or(0);
    }
  }
  // household_id is optional in the body. The "residents:{id}" reference keeps these subsidies
  // apart from the ones written through the register routes.
  SubsidyHolder holder{resident_id, body.text("name"), body.text("id_card"),
                       body.opt_integer("household_id")};
  sync_disability_subsidies(conn, holder, level, nursing, living,
                            "residents:" + std::to_string(resident_id));
}

}  // namespace orvel
