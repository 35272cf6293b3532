#include "features/register/resident_query.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "db/derived_columns.h"
#include "db/resident_counts.h"
#include "db/resident_order.h"
#include "db/sql_text.h"
#include "features/register/register_tags.h"
#include "features/register/register_search.h"
#include "features/register/resident_rows.h"
#include "features/register/special_kinds.h"
#include "http/json_values.h"
#include "http/kept_results.h"

namespace orvel {

const char kResidentJoins[] =
    " FROM residents r"
    " LEFT JOIN households h ON h.id = r.household_id"
    " LEFT JOIN houses ho ON ho.id = h.house_id"
    " LEFT JOIN village_groups g ON g.id = h.group_id";

std::string resident_columns(std::string_view own) {
  return "SELECT " + std::string(own) +
         ", h.head_name, h.household_no, h.group_id, ho.address AS house_address, ho.room_no, "
         "ho.building, g.name AS group_name, g.code AS group_code";
}

namespace {

// What the list's conditions read beyond the residents' own life status and gender.
struct FilterReach {
  bool household = false;  // the household, its house or its group (counting needs them then)
  bool other = false;      // anything else: the kept counts cannot answer
  bool searched = false;   // a q
  bool indexed = false;    // a condition with an index of its own (a register, an age band)
  const SpecialKind* special = nullptr;  // the register whose members the list holds
  db::CountFilter counted;  // what the kept counts answer for
};

// The list's conditions, and what they read.
void add_resident_filter(PagedList& list, const Input& query, const Date& today, bool plain,
                         FilterReach* reach) {
  list.where("r.deleted_at IS NULL");

  // Absent or empty means the living; blanks only, like "全部", mean everyone.
  std::string raw_life = query.text("life_status");
  std::string life = raw_life.empty() ? "在世" : trim(raw_life);
  if (life == "在世") {
    list.where(kAliveResident);
    reach->counted.life = db::LifeClass::living;
  } else if (life == "去世") {
    list.where("r.life_status = '去世'");
    reach->counted.life = db::LifeClass::deceased;
  }

  if (auto q = trim(query.text("q")); !q.empty()) {
    if (auto found = residents_found(q, plain)) {
      list.found_by(found->sql, found->args, "r.id");
    } else {
      list.search(
          {"r.name", "r.id_card", "r.phone", "ho.address", "ho.room_no", "g.name", "h.head_name"},
          q, plain, {"r.name", "h.head_name"});
      reach->household = true;
    }
    reach->other = reach->searched = true;
  }
  std::string gender = query.text("gender");
  if (gender == "男" || gender == "女" || gender == "未知") {
    list.where("r.gender = %s", {gender});
    reach->counted.gender = gender;
  }
  if (auto building = query.text("building"); !building.empty()) {
    list.where(std::string("ho.building") + kLike, {like_contains(building)});
    reach->household = reach->other = true;
  }
  if (auto relation = query.text("relation"); !relation.empty()) {
    reach->counted.relation_like = like_contains(relation);
    list.where(std::string("r.relation") + kLike, {*reach->counted.relation_like});
  }

  std::string group = query.text("group_id");
  if (is_all_digits(group)) {
    list.where("h.group_id = %s", {db::to_int(db::Value(group)).value_or(0)});
    reach->household = reach->other = true;
  } else if (group == "none") {
    list.where("(r.household_id IS NULL OR h.group_id IS NULL)");
    reach->household = reach->other = true;
  }

  std::string special = query.text("special");
  for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
    if (special == kind->key) {
      // Driven from the register's own rows (a few thousand), not a probe per resident.
      list.where("r.id IN (SELECT s.resident_id FROM " + kind->table + " s)");
      reach->indexed = true;
      reach->special = kind.get();
    }
  }

  // An age band is a range of the kept birth key, year * 10000 + month-day
  // (db/resident_order.h). Aged at least n: born on or before today's month-day n years ago,
  // or in that year or earlier when ages count by years. Aged at most n: born after today's
  // month-day n + 1 years ago, or in the year n years ago or later.
  std::string age_min = query.text("age_min"), age_max = query.text("age_max");
  if (is_all_digits(age_min) || is_all_digits(age_max)) {
    std::string mode = to_lower_ascii(trim(query.text("age_mode")));
    bool year_mode = mode == "year" || mode == "按年" || mode == "按年份" || mode == "y";
    int64_t month_day = today.month * 100 + today.day;
    // No one is older than this: a larger bound means the same and cannot overflow.
    auto age = [](const std::string& bound) {
      return std::min<int64_t>(db::to_int(db::Value(bound)).value_or(0), 100000);
    };
    auto& bounds = reach->counted.birth;
    if (is_all_digits(age_min)) {
      int64_t born_by = today.year - age(age_min);
      bounds.emplace_back(year_mode ? "<" : "<=",
                          year_mode ? (born_by + 1) * 10000 : born_by * 10000 + month_day);
    }
    if (is_all_digits(age_max)) {
      int64_t born_from = today.year - age(age_max);
      bounds.emplace_back(year_mode ? ">=" : ">",
                          year_mode ? born_from * 10000 : (born_from - 1) * 10000 + month_day);
    }
    for (const auto& [op, key] : bounds) list.where("r.order_birth_key " + op + " %s", {key});
    reach->indexed = true;
  }

  auto death_from = utf8_prefix(trim(query.text("death_from")), 10);
  auto death_to = utf8_prefix(trim(query.text("death_to")), 10);
  if (!death_from.empty()) {
    list.where("r.death_date IS NOT NULL AND r.death_date >= %s", {death_from});
    reach->other = true;
  }
  if (!death_to.empty()) {
    list.where("r.death_date IS NOT NULL AND r.death_date <= %s", {death_to});
    reach->other = true;
  }
}

Model make_model() {
  return paged({boolean("online").def(true), text("life_status").def(""), text("q").def(""),
                text("gender").def(""), text("building").def(""), text("relation").def(""),
                text("group_id").def(""), text("special").def(""), text("age_min").def(""),
                text("age_max").def(""), text("age_mode").def("full"), text("death_from").def(""),
                text("death_to").def("")},
               20, 5000);
}

// Everything the filter, the order, the rows and their tags read.
std::span<const std::string_view> list_tables() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out = {"residents", "households", "houses", "village_groups"};
    for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
      out.push_back(kind->table);
    }
    return out;
  }();
  static const std::vector<std::string_view> tables(names.begin(), names.end());
  return tables;
}

// What a count of a register's members among the residents of some classes and genders reads.
std::span<const std::string_view> count_tables(const SpecialKind& kind) {
  static const auto tables = [] {
    std::map<const SpecialKind*, std::vector<std::string_view>> out;
    for (const auto& each : household_register_kinds(SpecialOwner::kResident)) {
      out[each.get()] = {each->table, "resident_counts"};
    }
    return out;
  }();
  return tables.at(&kind);
}

// The residents' own columns an answer shows, as "r.a, r.b, …" in the table's order: a page read
// the derived ones, nearly half of a row, only to leave them out. The statement that names them
// is prepared once per connection and follows the schema.
std::string shown_resident_columns(db::Connection& conn) {
  auto described = conn.execute("SELECT r.* FROM residents r LIMIT 0").description;
  std::string out;
  for (const auto& column : *described) {
    if (!db::is_derived_column(column)) out += (out.empty() ? "r." : ", r.") + column;
  }
  return out;
}

}  // namespace

// The page's rows in order: every resident column plus head_name, household_no, group_id,
// house_address, room_no, building, group_name, group_code, last_household_no and
// last_head_name.
std::vector<db::Row> read_page_rows(db::Connection& conn, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  auto rows =
      conn.query(resident_columns(shown_resident_columns(conn)) +
                     ", lh.household_no AS last_household_no, lh.head_name AS last_head_name" +
                     kResidentJoins + " LEFT JOIN households lh ON lh.id = r.last_household_id" +
                     " WHERE r.id IN (" + placeholders(ids.size()) + ")",
                 db::Params(ids.begin(), ids.end()));
  return in_order_of(std::move(rows), ids);
}

const Model& resident_list_model() {
  static const Model model = make_model();
  return model;
}

PagedList resident_list(const Input& query, const Date& today, bool plain) {
  PagedList list(kResidentJoins);
  FilterReach reach;
  add_resident_filter(list, query, today, plain, &reach);
  // The joins only cost: a page and its count walk the residents' own indexes.
  if (!reach.household) list.ids_from(" FROM residents r");
  // A search finds its rows by their pieces; a register or an age band with many matches is
  // paged along the order (the deceased have theirs).
  if (!reach.household && !reach.searched && reach.indexed) {
    list.walk_order_when_many(
        "residents", "r",
        reach.counted.life == db::LifeClass::deceased ? "idx_list_life_order" : "idx_list_order");
  }
  if (!reach.other && !reach.special) {
    list.counted_by([counted = reach.counted](db::Connection& conn) {
      return db::counted_residents(conn, counted);
    });
  }
  // The members of a register among the living (or of a gender) change only with the register
  // or with a resident's class or gender, which moves resident_counts: the count is kept while
  // both stay, through the writes that change a resident's other fields.
  if (reach.special && !reach.other && !reach.household && !reach.counted.relation_like &&
      reach.counted.birth.empty()) {
    list.count_kept_while_unchanged(count_tables(*reach.special));
  }
  // The order is kept on the residents (db/resident_order.h): the page is a walk of one index,
  // and its rows are read afterwards by id.
  list.order_by(db::kResidentListOrder);
  list.keep_while_unchanged(list_tables());
  return list;
}

KeptText resident_list_body(db::Connection& conn, const PagedList& list, const Input& query,
                            bool plain, const Date& today) {
  // The page's query and arguments name the filter and the page; the rest of the answer
  // depends on the masking and, through the ages, on the day.
  std::string key =
      list.page_ids_sql("r.id") + (plain ? "\nplain\n" : "\nmasked\n") + format_date(today);
  return kept_text(conn, key, list.page_args(query), list_tables(), [&] {
    auto [ids, total] = list.page_ids_and_count(conn, "r.id", query);
    // {"total": …, "items": […], "online": …}, written as text: a page of 500 wide rows made
    // as Json first took half the answer's time.
    std::string body = "{\"total\":" + std::to_string(total) + ",\"items\":";
    append_resident_rows(body, conn, read_page_rows(conn, ids), plain);
    body += plain ? ",\"online\":true}" : ",\"online\":false}";
    return body;
  });
}

}  // namespace orvel
