/*
 * Builds the register description table: a map of validation fields keyed by stored column, the
 * five household-register kinds made from it, and a registry shared by the whole process that
 * starts as those five kinds and can be extended or replaced by table. Each kind's body model is
 * made by looking its field names up in the column map through register_field, so a kind may list
 * only columns present there. household_register_kinds is built once and never changes. The
 * registry copies its pointers on first use, and special_kinds, find_special_kind and
 * add_special_kind each take the same mutex before touching it.
 */
#include "features/register/special_kinds.h"

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

#include "features/register/special_registers.h"

namespace orvel {

namespace {

// The largest value a decimal(12,2) column holds: 12 digits with 2 after the point leaves 10
// before it, so 9999999999.99. Amounts outside ±this are refused during validation instead of
// overflowing the column.
constexpr double kMaxAmount = 9999999999.99;  // decimal(12,2)

// Forms send "" for an empty number or date box: that means the default (null, 0 or 1).
Field id_field(const char* name) {
  return id_ref(name);
}
Field date_field(const char* name) {
  return date(name).blank_as_default();
}
Field amount_field(const char* name) {
  // Defaults to 0, and a blank box also gives 0; e.g. 10000000000 fails le and is refused.
  return number(name).def(0).blank_as_default().ge(-kMaxAmount).le(kMaxAmount);
}
// Bounded by the column, so an over-long value is refused instead of failing in the database.
Field text_field(const char* name, size_t max_chars) {
  return column_text(name, max_chars);
}

// Built once on first call as a function-local static, so its initialisation is thread-safe.
// register_field copies entries out of it, so these Fields act as templates that are never
// modified.
const std::map<std::string, Field>& field_specs() {
  static const std::map<std::string, Field> specs = [] {
    std::map<std::string, Field> m;
    for (Field f : {
             id_field("resident_id"),
             id_field("household_id"),
             id_field("party_branch_id"),
             text_field("name", 64),
             text_field("head_name", 64),
             text_field("id_card", 32),
             text_field("phone", 32),
             text("gender").def("未知").one_of({"男", "女", "未知"}),
             // Both statuses are normalised before they are stored, so any text is accepted.
             text("service_status").def("退役军人"),
             text("party_status").def("正式党员"),
             date_field("enlist_date"),
             date_field("discharge_date"),
             date_field("join_date"),
             date_field("apply_date"),
             date_field("activist_date"),
             date_field("probation_date"),
             date_field("confirmation_date"),
             date_field("start_date"),
             text_field("military_type", 64),
             text_field("rank_title", 64),
             text_field("disability_level", 32),
             text_field("merit_info", 255),
             text_field("party_branch", 100),  // also a branch name, at most 100 characters
             text_field("duty", 128),
             text_field("introducer", 100),
             integer("member_count")
                 .def(1)
                 .blank_as_default()
                 .ge(std::numeric_limits<int32_t>::min())
                 .le(std::numeric_limits<int32_t>::max()),
             text_field("category", 64),
             text_field("support_type", 64),
             amount_field("monthly_amount"),
             text_field("disability_type", 64),
             text_field("certificate_no", 64),
             amount_field("nursing_amount"),
             amount_field("living_amount"),
             text_field("address", 255),
             text_field("remark", 500),
         }) {
      // std::map::emplace keeps the first Field of a name, so a second entry with the same name
      // would be silently ignored.
      m.emplace(f.name, f);
    }
    return m;
  }();
  return specs;
}

// Turns the kind's stored field list into its body model in the same order; each name must be a
// key of field_specs, or register_field throws std::out_of_range.
Model body_of(const std::vector<std::string>& fields) {
  Model model;
  for (const auto& name : fields) model.push_back(register_field(name));
  return model;
}

// Takes the row by value so the returned kind carries both its field list and the body derived
// from it.
SpecialKind make_kind(SpecialKind kind) {
  kind.body = body_of(kind.fields);
  return kind;
}

// Designated initialisers leave unnamed members at their defaults: mask true, no list_filter, an
// empty together list, and no prepare or after_write unless given. Only veterans and party members
// have a prepare step; only disabled persons have after_write.
std::vector<std::shared_ptr<const SpecialKind>> make_household_register_kinds() {
  const SpecialKind rows[] = {
      {
          .table = "veterans",
          .label = "军人",
          .key = "veteran",
          .record_key = "veteran",
          .tag = "",  // each row's service status
          .owner = SpecialOwner::kResident,
          .search = {"name", "id_card", "phone", "military_type", "service_status", "address"},
          .search_names = {"name"},
          .fields = {"resident_id", "name", "id_card", "phone", "gender", "service_status",
                     "enlist_date", "discharge_date", "military_type", "rank_title",
                     "disability_level", "merit_info", "address", "remark"},
          .detail_field = "name",
          .benefit_types = {"veteran"},
          .list_filter = ListFilter{"service_status", {"退役军人", "现役军人"}},
          .prepare = prepare_veteran,
      },
      {
          .table = "party_members",
          .label = "党员",
          .key = "party",
          .record_key = "party_member",
          .tag = "党员",
          .owner = SpecialOwner::kResident,
          .search = {"name", "id_card", "phone", "party_branch", "duty", "introducer", "address"},
          .search_names = {"name"},
          .fields = {"resident_id", "name", "id_card", "phone", "gender", "party_branch_id",
                     "party_branch", "join_date", "apply_date", "activist_date", "probation_date",
                     "confirmation_date", "party_status", "duty", "introducer", "address",
                     "remark"},
          .detail_field = "name",
          .benefit_types = {"party"},
          .together = {"party_branch_id", "party_branch"},
          .prepare = prepare_party_member,
      },
      {
          .table = "dibao_households",
          .label = "低保户",
          .key = "dibao",
          .record_key = "dibao",
          .tag = "低保户",
          .owner = SpecialOwner::kHousehold,
          .search = {"head_name", "id_card", "phone", "category", "address"},
          .search_names = {"head_name"},
          .fields = {"household_id", "head_name", "id_card", "phone", "member_count", "category",
                     "monthly_amount", "start_date", "address", "remark"},
          .detail_field = "head_name",
          .benefit_types = {"dibao"},
      },
      {
          .table = "tekun_households",
          .label = "特困户",
          .key = "tekun",
          .record_key = "tekun",
          .tag = "特困户",
          .owner = SpecialOwner::kHousehold,
          .search = {"head_name", "id_card", "phone", "support_type", "address"},
          .search_names = {"head_name"},
          .fields = {"household_id", "head_name", "id_card", "phone", "support_type",
                     "monthly_amount", "start_date", "address", "remark"},
          .detail_field = "head_name",
          .benefit_types = {"tekun"},
      },
      {
          .table = "disabled_persons",
          .label = "残疾人",
          .key = "disabled",
          .record_key = "disabled",
          .tag = "残疾人",
          .owner = SpecialOwner::kResident,
          .search = {"name", "id_card", "phone", "disability_type", "certificate_no", "address"},
          .search_names = {"name"},
          .fields = {"resident_id", "name", "id_card", "phone", "gender", "disability_type",
                     "disability_level", "certificate_no", "nursing_amount", "living_amount",
                     "address", "remark"},
          .detail_field = "name",
          .benefit_types = {"disabled", "disabled_nursing", "disabled_living"},
          .after_write = sync_register_subsidies,
      },
  };
  std::vector<std::shared_ptr<const SpecialKind>> out;
  // Each kind is wrapped in a shared_ptr to const, so route lambdas and registry copies share one
  // immutable object.
  for (const auto& row : rows) out.push_back(std::make_shared<const SpecialKind>(make_kind(row)));
  return out;
}

std::mutex& registry_mutex() {
  // A function-local static exists before its first use, whatever order other statics start in.
  static std::mutex m;
  return m;
}

std::vector<std::shared_ptr<const SpecialKind>>& registry() {
  // Seeded on first call with the household register's pointers, sharing those objects. It must be
  // touched only with registry_mutex held, as every caller here does.
  static std::vector<std::shared_ptr<const SpecialKind>> kinds = household_register_kinds();
  return kinds;
}

}  // namespace

// Built once and never altered afterwards, so callers may keep the reference; add_special_kind
// changes only the registry, never this list.
const std::vector<std::shared_ptr<const SpecialKind>>& household_register_kinds() {
  static const auto kinds = make_household_register_kinds();
  return kinds;
}

// A filtered copy that keeps table order; e.g. kResident yields veterans, party_members and
// disabled_persons.
std::vector<std::shared_ptr<const SpecialKind>> household_register_kinds(SpecialOwner owner) {
  std::vector<std::shared_ptr<const SpecialKind>> out;
  for (const auto& kind : household_register_kinds()) {
    if (kind->owner == owner) out.push_back(kind);
  }
  return out;
}

const char* owner_column(const SpecialKind& kind) {
  // Any owner other than kResident maps to household_id.
  return kind.owner == SpecialOwner::kResident ? "resident_id" : "household_id";
}

std::vector<std::shared_ptr<const SpecialKind>> special_kinds() {
  std::lock_guard lock(registry_mutex());
  // Returns a copy of the vector made under the lock, so the caller can iterate it while other
  // threads add kinds.
  return registry();
}

// Linear search by exact table name under the lock; add_special_kind keeps tables unique, so at
// most one entry can match.
std::shared_ptr<const SpecialKind> find_special_kind(std::string_view table) {
  std::lock_guard lock(registry_mutex());
  for (const auto& kind : registry()) {
    if (kind->table == table) return kind;
  }
  return nullptr;
}

void add_special_kind(SpecialKind kind) {
  // The shared_ptr is built before locking, keeping the allocation out of the critical section.
  auto entry = std::make_shared<const SpecialKind>(std::move(kind));
  std::lock_guard lock(registry_mutex());
  for (auto& existing : registry()) {
    if (existing->table == entry->table) {
      // An entry of the same table is swapped in place, so the kind keeps its position in table
      // order. Holders of the old pointer keep the old kind alive.
      existing = entry;
      return;
    }
  }
  registry().push_back(entry);
}

Field register_field(const std::string& column, const std::string& body_name) {
  // Copies the column's template; at() throws std::out_of_range for an unknown column. Only the
  // copy is renamed, so register_field("remark", "veteran_remark") keeps remark's 500-character
  // bound under the body's name.
  Field f = field_specs().at(column);
  if (!body_name.empty()) f.name = body_name;
  return f;
}

}  // namespace orvel
