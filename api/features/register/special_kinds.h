#pragma once
// The register description table (SPECIAL): one row per special register, naming its table,
// label, owner, searched and stored fields and the few steps that set a register apart. The
// routes, the statistics and the reports are driven by it; every table and column name they
// put into SQL comes from here, never from a request.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "http/validation.h"

namespace orvel {

// What a register row is tied to: a resident (resident_id) or a household (household_id).
enum class SpecialOwner { kResident, kHousehold };

// An extra filter of a register list: the query parameter, compared exactly with the column of
// the same name when its value is one of `values` (other values filter nothing).
struct ListFilter {
  std::string param;
  std::vector<std::string> values;
};

struct SpecialKind {
  std::string table;  // also the route (/api/{table}) and the operation-log target
  std::string label;
  // The register's short name: the value of the register lists' `special` filter.
  std::string key;
  // Its key among a resident's `specials` and in the household dossier.
  std::string record_key;
  // The tag a list row gets for a row in this register; a kind whose tag is its rows'
  // service status has none here (the veterans).
  std::string tag;
  SpecialOwner owner = SpecialOwner::kResident;
  std::vector<std::string> search;         // columns matched by the list's q
  std::vector<std::string> search_names;   // of those, the people's names q matches as pinyin
  Model body = Model();                    // the register body
  std::vector<std::string> fields;         // stored fields in insert order, the owner id first
  bool mask = true;                        // identity numbers and phones masked in answers
  std::string detail_field;                // its value is the detail of the create log entry
  std::vector<std::string> benefit_types;  // current benefit records ended when a row goes
  std::optional<ListFilter> list_filter = std::nullopt;
  // Stored fields a body gives as one: when it carries any of them, the others it leaves out
  // count as sent empty rather than kept (a new branch name must not keep the old branch id).
  std::vector<std::string> together = std::vector<std::string>();

  // Brings the values of a row about to be written into their stored form (statuses, the
  // party branch); may refuse with a 400.
  void (*prepare)(db::Connection&, Json& values) = nullptr;
  // Follows a create or update through the register routes (the disability subsidies).
  void (*after_write)(db::Connection&, int64_t row_id, const Json& values) = nullptr;
};

// The owner id column of the kind: resident_id or household_id.
const char* owner_column(const SpecialKind& kind);

// The five registers of the household register itself, the first rows of the table; the
// register routes serve exactly these.
const std::vector<std::shared_ptr<const SpecialKind>>& household_register_kinds();

// The household register's kinds tied to residents (veterans, party members, disabled
// persons), or to households (the allowance households), in table order.
std::vector<std::shared_ptr<const SpecialKind>> household_register_kinds(SpecialOwner owner);

// The kinds of this server, in table order: veterans, party_members, dibao_households,
// tekun_households, disabled_persons, then those other modules added.
std::vector<std::shared_ptr<const SpecialKind>> special_kinds();

// The kind whose table is `table`, or null.
std::shared_ptr<const SpecialKind> find_special_kind(std::string_view table);

// Enters a kind into the table (at registration); a kind of the same table is replaced, so
// registering twice in one process keeps one row.
void add_special_kind(SpecialKind kind);

// The validation field of a stored register column (kind, default, length bound), under
// `body_name` when the body calls it differently (veteran_remark for remark).
Field register_field(const std::string& column, const std::string& body_name = "");

}  // namespace orvel
