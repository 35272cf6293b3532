#include "routes/resident_query.h"

#include <algorithm>
#include <unordered_map>

#include "core/json_values.h"
#include "core/kept_results.h"
#include "core/sql_text.h"
#include "core/text.h"
#include "routes/register_tags.h"
#include "routes/resident_rows.h"

namespace orvel {

const char kResidentJoins[] =
    " FROM residents r"
    " LEFT JOIN households h ON h.id = r.household_id"
    " LEFT JOIN houses ho ON ho.id = h.house_id"
    " LEFT JOIN village_groups g ON g.id = h.group_id";

const char kResidentColumns[] =
    "SELECT r.*, h.head_name, h.household_no, h.group_id, ho.address AS house_address, "
    "ho.room_no, ho.building, g.name AS group_name, g.code AS group_code";

namespace {

// Age in the database, so that filtering and paging stay one query. The same rule in both
// database modes: the birth date, else an 18-character number's characters 7-14, else a
// 15-character number's "19" + characters 7-12. Today's year and month-day are bound.
std::string age_expression(bool year_mode) {
  const std::string has_birth = "COALESCE(r.birth_date, '') <> ''";
  const std::string birth_year =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(r.birth_date, 1, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 18 THEN CAST(SUBSTR(r.id_card, 7, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 15 THEN 1900 + CAST(SUBSTR(r.id_card, 7, 2) AS SIGNED) END)";
  if (year_mode) return "(%s - " + birth_year + ")";
  const std::string birth_month_day =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(r.birth_date, 6, 2) AS SIGNED) * 100 + CAST(SUBSTR(r.birth_date, 9, 2) AS "
      "SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 18 THEN CAST(SUBSTR(r.id_card, 11, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 15 THEN CAST(SUBSTR(r.id_card, 9, 4) AS SIGNED) END)";
  return "(%s - " + birth_year + " - CASE WHEN %s < " + birth_month_day + " THEN 1 ELSE 0 END)";
}

struct Filter {
  std::string where = " WHERE r.deleted_at IS NULL";
  db::Params args;
  bool joins_household = false;  // the filter reads the household, its house or its group
};

Filter resident_filter(const Input& query, const Date& today, bool plain) {
  Filter f;
  auto contains = [&](const std::string& column, const std::string& needle) {
    f.where += " AND " + column + kLike;
    f.args.push_back(like_contains(needle));
  };

  // Absent or empty means the living; blanks only, like "全部", mean everyone.
  std::string raw_life = query.text("life_status");
  std::string life = raw_life.empty() ? "在世" : trim(raw_life);
  if (life == "在世") {
    f.where += std::string(" AND ") + kAliveResident;
  } else if (life == "去世") {
    f.where += " AND r.life_status = '去世'";
  }

  if (auto q = trim(query.text("q")); !q.empty()) {
    auto search = search_condition(
        {"r.name", "r.id_card", "r.phone", "ho.address", "ho.room_no", "g.name", "h.head_name"}, q,
        plain);
    f.where += " AND " + search.sql;
    f.args.insert(f.args.end(), search.args.begin(), search.args.end());
    f.joins_household = true;
  }
  std::string gender = query.text("gender");
  if (gender == "男" || gender == "女" || gender == "未知") {
    f.where += " AND r.gender = %s";
    f.args.push_back(gender);
  }
  if (auto building = query.text("building"); !building.empty()) {
    contains("ho.building", building);
    f.joins_household = true;
  }
  if (auto relation = query.text("relation"); !relation.empty()) contains("r.relation", relation);

  std::string group = query.text("group_id");
  if (is_all_digits(group)) {
    f.where += " AND h.group_id = %s";
    f.args.push_back(db::to_int(db::Value(group)).value_or(0));
    f.joins_household = true;
  } else if (group == "none") {
    f.where += " AND (r.household_id IS NULL OR h.group_id IS NULL)";
    f.joins_household = true;
  }

  std::string special = query.text("special");
  const std::pair<const char*, const char*> registers[] = {
      {"veteran", "veterans"}, {"party", "party_members"}, {"disabled", "disabled_persons"}};
  for (const auto& [key, table] : registers) {
    if (special == key) {
      f.where +=
          std::string(" AND EXISTS (SELECT 1 FROM ") + table + " s WHERE s.resident_id = r.id)";
    }
  }

  std::string age_min = query.text("age_min"), age_max = query.text("age_max");
  if (is_all_digits(age_min) || is_all_digits(age_max)) {
    std::string mode = to_lower_ascii(trim(query.text("age_mode")));
    bool year_mode = mode == "year" || mode == "按年" || mode == "按年份" || mode == "y";
    auto add_bound = [&](const std::string& bound, const char* op) {
      if (!is_all_digits(bound)) return;
      f.where += " AND " + age_expression(year_mode) + op + "%s";
      f.args.push_back(int64_t{today.year});
      if (!year_mode) f.args.push_back(int64_t{today.month * 100 + today.day});
      f.args.push_back(db::to_int(db::Value(bound)).value_or(0));
    };
    add_bound(age_min, " >= ");
    add_bound(age_max, " <= ");
  }

  auto death_from = utf8_prefix(trim(query.text("death_from")), 10);
  auto death_to = utf8_prefix(trim(query.text("death_to")), 10);
  if (!death_from.empty()) {
    f.where += " AND r.death_date IS NOT NULL AND r.death_date >= %s";
    f.args.push_back(death_from);
  }
  if (!death_to.empty()) {
    f.where += " AND r.death_date IS NOT NULL AND r.death_date <= %s";
    f.args.push_back(death_to);
  }
  return f;
}

Model make_model() {
  Model m = {boolean("online").def(true), text("life_status").def(""),  text("q").def(""),
             text("gender").def(""),      text("building").def(""),     text("relation").def(""),
             text("group_id").def(""),    text("special").def(""),      text("age_min").def(""),
             text("age_max").def(""),     text("age_mode").def("full"), text("death_from").def(""),
             text("death_to").def("")};
  for (auto& f : paging(20, 5000)) m.push_back(f);
  return m;
}

// Everything the filter, the order, the rows and their tags read.
constexpr std::string_view kListTables[] = {"residents",       "households", "houses",
                                            "village_groups",  "veterans",   "party_members",
                                            "disabled_persons"};

struct ResidentPage {
  int64_t total = 0;
  // Every resident column plus head_name, household_no, group_id, house_address, room_no,
  // building, group_name, group_code, last_household_no and last_head_name.
  std::vector<db::Row> rows;
};

// The page's rows in order, with the number of all matching residents.
ResidentPage read_resident_page(db::Connection& conn, const ResidentListSql& sql) {
  ResidentPage page;
  page.total = kept_count(conn, sql.count, sql.count_args, kListTables);
  auto ids = kept_ids(conn, sql.page_ids, sql.page_ids_args, kListTables);
  if (ids->empty()) return page;
  page.rows =
      conn.query(std::string(kResidentColumns) +
                     ", lh.household_no AS last_household_no, lh.head_name AS last_head_name" +
                     kResidentJoins + " LEFT JOIN households lh ON lh.id = r.last_household_id" +
                     " WHERE r.id IN (" + placeholders(ids->size()) + ")",
                 db::Params(ids->begin(), ids->end()));
  std::unordered_map<int64_t, size_t> position;
  for (size_t i = 0; i < ids->size(); ++i) position[(*ids)[i]] = i;
  std::sort(page.rows.begin(), page.rows.end(), [&](const db::Row& a, const db::Row& b) {
    return position[a.integer("id")] < position[b.integer("id")];
  });
  return page;
}

}  // namespace

const Model& resident_list_model() {
  static const Model model = make_model();
  return model;
}

ResidentListSql resident_list_sql(const Input& query, const Date& today, bool plain) {
  Filter filter = resident_filter(query, today, plain);
  ResidentListSql sql;
  // Counting needs the household's tables only when the filter reads them.
  sql.count = std::string("SELECT COUNT(*)") +
              (filter.joins_household ? kResidentJoins : " FROM residents r") + filter.where;
  sql.count_args = filter.args;
  // The page is ordered on ids alone, so the sort carries no wide rows; the rows of the page
  // are read afterwards by id.
  sql.page_ids = std::string("SELECT r.id") + kResidentJoins + filter.where +
                 " ORDER BY (g.id IS NULL), COALESCE(g.sort_order, 999999), "
                 "CAST(g.name AS UNSIGNED), g.name, COALESCE(h.household_no, ''), "
                 "COALESCE(r.household_id, 0), " +
                 kHeadFirst + ", r.id LIMIT %s OFFSET %s";
  sql.page_ids_args = filter.args;
  push_page_window(query, &sql.page_ids_args);
  return sql;
}

KeptText resident_list_body(db::Connection& conn, const ResidentListSql& sql, bool plain,
                            const Date& today) {
  // The page's query and arguments name the filter and the page; the rest of the answer
  // depends on the masking and, through the ages, on the day.
  std::string key = sql.page_ids + (plain ? "\nplain\n" : "\nmasked\n") + format_date(today);
  return kept_text(conn, key, sql.page_ids_args, kListTables, [&] {
    auto page = read_resident_page(conn, sql);
    Json out = page_json(page.total, resident_rows_json(conn, page.rows, plain));
    out["online"] = plain;
    return Response(out).body;
  });
}

}  // namespace orvel
