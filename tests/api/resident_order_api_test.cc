// The resident list is served in the order the residents carry with them, states totals kept
// by life status, gender, relation and birth, and pages a register or an age band with many
// matches along that order; the household list is served in the order the households carry.
// Their pages and totals must equal those of the plain query that sorts and counts the joined
// register, for a table of filters and page sizes, in both database modes, and stay equal after
// every kind of write that moves someone in that order or between those counts: groups
// reordered, renamed, added and deleted, households renumbered and moved, residents moved,
// heads and relations changed, deaths, genders changed, soft deletes, restores and purges.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/api_fixture.h"
#include "support/dates.h"

namespace orvel::testing {
namespace {

const char kPlainOrder[] =
    " ORDER BY (g.id IS NULL), COALESCE(g.sort_order, 999999), CAST(g.name AS UNSIGNED), g.name, "
    "COALESCE(h.household_no, ''), COALESCE(r.household_id, 0), "
    "CASE WHEN r.relation = '户主' THEN 0 ELSE 1 END, r.id";

// "YYYYMMDD" of "YYYY-MM-DD".
std::string compact(std::string date) {
  std::erase(date, '-');
  return date;
}

// Age as the list once computed it for every row: the birth date, else an 18-character
// number's characters 7-14, else a 15-character number's "19" + characters 7-12.
std::string plain_age(bool year_mode) {
  Date today = today_local();
  std::string year = std::to_string(today.year);
  std::string month_day = std::to_string(today.month * 100 + today.day);
  const std::string has_birth = "COALESCE(r.birth_date, '') <> ''";
  const std::string birth_year =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(r.birth_date, 1, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 18 THEN CAST(SUBSTR(r.id_card, 7, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 15 THEN 1900 + CAST(SUBSTR(r.id_card, 7, 2) AS SIGNED) END)";
  if (year_mode) return "(" + year + " - " + birth_year + ")";
  const std::string birth_month_day =
      "(CASE WHEN " + has_birth +
      " THEN CAST(SUBSTR(r.birth_date, 6, 2) AS SIGNED) * 100 + CAST(SUBSTR(r.birth_date, 9, 2) AS "
      "SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 18 THEN CAST(SUBSTR(r.id_card, 11, 4) AS SIGNED)"
      " WHEN CHAR_LENGTH(r.id_card) = 15 THEN CAST(SUBSTR(r.id_card, 9, 4) AS SIGNED) END)";
  return "(" + year + " - " + birth_year + " - CASE WHEN " + month_day + " < " + birth_month_day +
         " THEN 1 ELSE 0 END)";
}

class ResidentOrderTest : public ApiTest {
 protected:
  // Groups whose names and sort orders tie or only differ in their numbers, households with
  // and without a group or number, residents with and without a household, of every status.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    std::mt19937 random(seed_);
    std::cout << "seed " << seed_ << " (ORVEL_TEST_SEED=" << seed_ << " repeats this run)\n";
    const std::pair<const char*, int> groups[] = {{"10组", 5}, {"2组", 5}, {"东组", 5},
                                                  {"2组", 1},  {"第3组", 0}, {"1组", 0}};
    for (const auto& [name, sort] : groups) {
      groups_.push_back(api().exec(
          "INSERT INTO village_groups (name, code, sort_order) VALUES (%s, '', %s)", {name, sort}));
    }
    const char* numbers[] = {"", "001", "01", "1", "A-1", "b-2", "10"};
    for (int i = 0; i < 24; ++i) {
      db::Value group;
      if (random() % 5 != 0) group = groups_[random() % groups_.size()];
      households_.push_back(api().exec(
          "INSERT INTO households (household_no, head_name, group_id) VALUES (%s, '', %s)",
          {numbers[random() % std::size(numbers)], group}));
    }
    // Relations that differ only in their letters' case or accents: MySQL's LIKE takes them
    // for one another, SQLite's only the case.
    const char* relations[] = {"户主", "子", "女", "妻", "", "Son", "son", "Étranger"};
    const char* statuses[] = {"在世", "去世", ""};
    // Births on the edges of the age bands, from the date or from either length of number.
    const db::Value births[] = {db::Value(),
                                date_from_today(-30),
                                date_from_today(-30, 1),
                                date_from_today(-60),
                                date_from_today(-61, 1),
                                "1960-01-01",
                                "1999-12-31"};
    const std::string cards[] = {"", "110101" + compact(date_from_today(-30)) + "0013",
                                 "110101" + compact(date_from_today(-60, 1)).substr(2) + "001",
                                 "11010119991231001X", "12345"};
    for (int i = 0; i < 110; ++i) {
      db::Value household;
      if (random() % 8 != 0) household = households_[random() % households_.size()];
      residents_.push_back(api().exec(
          "INSERT INTO residents (household_id, name, relation, gender, life_status, deleted_at, "
          "birth_date, id_card) VALUES (%s, %s, %s, %s, %s, %s, %s, %s)",
          {household, "居民" + std::to_string(i), relations[random() % std::size(relations)],
           random() % 2 ? "男" : "女", statuses[random() % std::size(statuses)],
           random() % 10 == 0 ? db::Value("2026-01-01 00:00:00") : db::Value(),
           births[random() % std::size(births)], cards[random() % std::size(cards)]}));
      if (i % 3 == 0) join_party(residents_.back());
    }
  }

  void join_party(int64_t resident) {
    api().exec("INSERT INTO party_members (resident_id, name) VALUES (%s, '党员')", {resident});
  }

  std::vector<int64_t> plain(const std::string& where) {
    std::vector<int64_t> ids;
    auto conn = api().db().scope();
    for (const auto& row : conn->query(
             "SELECT r.id FROM residents r LEFT JOIN households h ON h.id = r.household_id "
             "LEFT JOIN village_groups g ON g.id = h.group_id WHERE r.deleted_at IS NULL AND " +
             where + kPlainOrder)) {
      ids.push_back(row.integer("id"));
    }
    return ids;
  }

  // The list's pages of the size, one after another, up to the first empty one; every page must
  // state the same total.
  std::vector<int64_t> listed(const std::string& list, const std::string& query, int page_size,
                              int64_t* total) {
    std::vector<int64_t> ids;
    *total = -1;
    for (int page = 1;; ++page) {
      auto res = api().get("/api/" + list + "?" + query + "&page_size=" +
                               std::to_string(page_size) + "&page=" + std::to_string(page),
                           api().staff_token());
      EXPECT_EQ(res.status, 200) << res.body;
      if (res.status != 200) break;
      int64_t stated = res.json["total"].get<int64_t>();
      if (page > 1) EXPECT_EQ(stated, *total) << "page " << page;
      *total = stated;
      if (res.json["items"].empty()) break;
      for (const auto& item : res.json["items"]) ids.push_back(item["id"].get<int64_t>());
    }
    return ids;
  }

  // The list read in pages of each size must give the expected ids and state their number.
  void expect_pages(const std::string& list, const std::string& query,
                    const std::vector<int64_t>& expected, std::initializer_list<int> sizes,
                    const std::string& after) {
    for (int size : sizes) {
      int64_t total = 0;
      EXPECT_EQ(listed(list, query, size, &total), expected)
          << list << " after " << after << ", query \"" << query << "\", pages of " << size;
      EXPECT_EQ(total, static_cast<int64_t>(expected.size()))
          << list << "' total after " << after << ", query \"" << query << "\"";
    }
  }

  static constexpr const char* kLiving =
      "(r.life_status IS NULL OR r.life_status = '' OR r.life_status = '在世')";

  // The household list, in both page sizes, against the plain joined sort; and a search of
  // it, whose pages state the count their own statement read.
  void expect_equal_household_list(const std::string& after) {
    const std::pair<std::string, std::string> filters[] = {
        {"", "1 = 1"},
        {"q=1", "(h.household_no LIKE '%1%' OR h.head_name LIKE '%1%' OR h.actual_address LIKE "
                "'%1%' OR g.name LIKE '%1%')"},
    };
    for (const auto& [query, where] : filters) {
      std::vector<int64_t> expected;
      {
        auto conn = api().db().scope();
        for (const auto& row : conn->query(
                 "SELECT h.id FROM households h LEFT JOIN village_groups g ON g.id = h.group_id "
                 "WHERE h.deleted_at IS NULL AND " + where +
                 " ORDER BY (g.id IS NULL), COALESCE(g.sort_order, 999999), CAST(g.name AS "
                 "UNSIGNED), g.name, COALESCE(h.household_no, ''), h.id")) {
          expected.push_back(row.integer("id"));
        }
      }
      expect_pages("households", query, expected, {500, 5}, after);
    }
  }

  void expect_equal_lists(const std::string& after) {
    expect_equal_household_list(after);
    const std::pair<std::string, std::string> filters[] = {
        {"", "(r.life_status IS NULL OR r.life_status = '' OR r.life_status = '在世')"},
        {"life_status=" + url_encode("全部"), "1 = 1"},
        {"life_status=" + url_encode("去世"), "r.life_status = '去世'"},
        {"gender=" + url_encode("女"),
         "r.gender = '女' AND (r.life_status IS NULL OR r.life_status = '' OR r.life_status = "
         "'在世')"},
        {"age_min=30&age_max=60", plain_age(false) + " >= 30 AND " + plain_age(false) +
                                      " <= 60 AND " + kLiving},
        {"age_min=30&age_max=60&age_mode=year", plain_age(true) + " >= 30 AND " +
                                                    plain_age(true) + " <= 60 AND " + kLiving},
        {"age_max=30&life_status=" + url_encode("全部"), plain_age(false) + " <= 30"},
        {"age_min=30&age_max=60&gender=" + url_encode("男"),
         plain_age(false) + " >= 30 AND " + plain_age(false) + " <= 60 AND r.gender = '男' AND " +
             kLiving},
        {"age_max=60&life_status=" + url_encode("去世"),
         plain_age(false) + " <= 60 AND r.life_status = '去世'"},
        {"relation=" + url_encode("户主"), "r.relation LIKE '%户主%' AND " + std::string(kLiving)},
        {"relation=ON&life_status=" + url_encode("全部"), "r.relation LIKE '%ON%'"},
        {"relation=et&gender=" + url_encode("女"),
         "r.relation LIKE '%et%' AND r.gender = '女' AND " + std::string(kLiving)},
        {"relation=" + url_encode("主") + "&age_min=30",
         "r.relation LIKE '%主%' AND " + plain_age(false) + " >= 30 AND " + kLiving},
        // Found through the search index: each page states the count its own statement read.
        {"q=" + url_encode("居民1"), "r.name LIKE '%居民1%' AND " + std::string(kLiving)},
        {"special=party", "r.id IN (SELECT resident_id FROM party_members) AND " +
                              std::string(kLiving)},
        {"special=party&gender=" + url_encode("男"),
         "r.id IN (SELECT resident_id FROM party_members) AND r.gender = '男' AND " +
             std::string(kLiving)},
        {"special=party&life_status=" + url_encode("去世"),
         "r.id IN (SELECT resident_id FROM party_members) AND r.life_status = '去世'"},
        {"group_id=" + std::to_string(groups_[1]),
         "h.group_id = " + std::to_string(groups_[1]) +
             " AND (r.life_status IS NULL OR r.life_status = '' OR r.life_status = '在世')"},
    };
    for (const auto& [query, where] : filters) {
      expect_pages("residents", query, plain(where), {500, 7}, after);
    }
  }

  unsigned seed_ = [] {
    const char* given = std::getenv("ORVEL_TEST_SEED");
    return given ? static_cast<unsigned>(std::stoul(given)) : std::random_device()();
  }();
  std::vector<int64_t> groups_, households_, residents_;
};

TEST_P(ResidentOrderTest, PagesEqualThePlainSortAfterEveryKindOfWrite) {
  expect_equal_lists("the first fill");
  auto sql = [&](const std::string& statement, const db::Params& args = {}) {
    return [this, statement, args] { api().exec(statement, args); };
  };
  int64_t g0 = groups_[0], g2 = groups_[2], h0 = households_[0], h1 = households_[1];
  int64_t r0 = residents_[0], r1 = residents_[1];
  const std::pair<std::string, std::function<void()>> writes[] = {
      {"a group reordered", sql("UPDATE village_groups SET sort_order = -1 WHERE id = %s", {g2})},
      {"a group renamed", sql("UPDATE village_groups SET name = '3组' WHERE id = %s", {g0})},
      {"a household renumbered", sql("UPDATE households SET household_no = '000' WHERE id = %s",
                                     {h0})},
      {"a household moved to another group",
       sql("UPDATE households SET group_id = %s WHERE id = %s", {g2, h1})},
      {"a household left its group", sql("UPDATE households SET group_id = NULL WHERE id = %s",
                                         {h0})},
      {"a resident moved", sql("UPDATE residents SET household_id = %s WHERE id = %s", {h1, r0})},
      {"a resident left the household",
       sql("UPDATE residents SET household_id = NULL WHERE id = %s", {r1})},
      {"a head changed", sql("UPDATE residents SET relation = CASE WHEN relation = '户主' THEN "
                             "'子' ELSE '户主' END WHERE household_id = %s",
                             {h1})},
      {"a resident deleted", [&] {
         api().del("/api/residents/" + std::to_string(r0), api().staff_token());
       }},
      {"a resident restored", sql("UPDATE residents SET deleted_at = NULL WHERE id = %s", {r0})},
      {"a group deleted under its households",
       sql("DELETE FROM village_groups WHERE id = %s", {g2})},
      {"a group added with the deleted one's id",
       sql("INSERT INTO village_groups (id, name, code, sort_order) VALUES (%s, '9组', '', 2)",
           {g2})},
      {"a household binned",
       sql("UPDATE households SET deleted_at = CURRENT_TIMESTAMP WHERE id = %s", {h0})},
      {"a household restored", sql("UPDATE households SET deleted_at = NULL WHERE id = %s", {h0})},
      {"a household added", sql("INSERT INTO households (household_no, head_name, group_id) "
                                "VALUES ('新户', '', %s)",
                                {g0})},
      {"a household purged", [&] {
         api().exec("UPDATE residents SET household_id = NULL WHERE household_id = %s", {h1});
         api().exec("DELETE FROM households WHERE id = %s", {h1});
       }},
      {"a birth date corrected", sql("UPDATE residents SET birth_date = %s WHERE id = %s",
                                     {date_from_today(-60, 1), r1})},
      {"a number corrected", sql("UPDATE residents SET birth_date = NULL, id_card = %s WHERE id = %s",
                                 {"110101" + compact(date_from_today(-30, 1)) + "0013", r0})},
      {"a resident died", sql("UPDATE residents SET life_status = '去世' WHERE id = %s", {r1})},
      {"a gender changed", sql("UPDATE residents SET gender = '未知' WHERE id = %s", {r0})},
      // The totals by class and gender stay the same; the party's living members do not.
      {"a party member died as a deceased outsider came back", [&] {
         auto conn = api().db().scope();
         auto pair = conn->query_one(
             "SELECT m.id AS member, o.id AS outsider FROM residents m JOIN residents o ON "
             "o.gender = m.gender WHERE m.deleted_at IS NULL AND o.deleted_at IS NULL AND "
             "m.life_status = '在世' AND o.life_status = '去世' AND m.id IN (SELECT resident_id "
             "FROM party_members) AND o.id NOT IN (SELECT resident_id FROM party_members) "
             "ORDER BY m.id, o.id LIMIT 1");
         ASSERT_TRUE(pair) << "no living member and deceased outsider of one gender";
         conn->execute("UPDATE residents SET life_status = '去世' WHERE id = %s",
                       {(*pair)["member"]});
         conn->execute("UPDATE residents SET life_status = '在世' WHERE id = %s",
                       {(*pair)["outsider"]});
         conn->commit();
       }},
      {"a relation's letters changed",
       sql("UPDATE residents SET relation = 'SON' WHERE relation = 'Son'")},
      {"the binned purged", sql("DELETE FROM residents WHERE deleted_at IS NOT NULL")},
      {"residents deleted outright", sql("DELETE FROM residents WHERE id % 5 = 0")},
      {"a resident added", sql("INSERT INTO residents (household_id, name, relation) VALUES "
                               "(%s, '新人', '户主')",
                               {households_[2]})},
      // More rows than one round of the upkeep takes, in one transaction each; enough party
      // members, deceased and residents of one age band for their pages to walk the order.
      {"2,400 residents added at once", [&] {
         std::vector<db::Params> rows;
         for (int i = 0; i < 2400; ++i) {
           rows.push_back({households_[i % households_.size()], "批量" + std::to_string(i),
                           i % 3 ? "男" : "女", i % 2 ? "在世" : "去世",
                           i % 4 ? db::Value(date_from_today(-40)) : db::Value()});
         }
         auto conn = api().db().scope();
         conn->executemany("INSERT INTO residents (household_id, name, gender, life_status, "
                           "birth_date) VALUES (%s, %s, %s, %s, %s)",
                           rows);
         conn->execute("INSERT INTO party_members (resident_id, name) SELECT id, '党员' FROM "
                       "residents WHERE name LIKE '批量%' AND id % 2 = 0");
         conn->commit();
       }},
      {"thousands moved, renamed and recounted at once, each by a different part", [&] {
         auto conn = api().db().scope();
         conn->execute("UPDATE residents SET gender = CASE WHEN gender = '男' THEN '女' ELSE "
                       "'男' END, life_status = CASE WHEN life_status = '去世' THEN '在世' ELSE "
                       "'去世' END WHERE id % 3 = 0");
         conn->execute("UPDATE residents SET name = '改名' WHERE id % 3 = 1");
         conn->execute("UPDATE residents SET household_id = %s WHERE id % 3 = 2",
                       {households_[3]});
         conn->commit();
       }},
  };
  for (const auto& [what, write] : writes) {
    write();
    expect_equal_lists(what);
  }
}

ORVEL_BACKEND_TEST_SUITE(ResidentOrderTest);

}  // namespace
}  // namespace orvel::testing
