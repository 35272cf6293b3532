// The resident, household and house lists' searches look up pieces of names, numbers and
// addresses kept in an index. Whatever they answer must equal the plain LIKE over every
// searched column of the joined register, for a table of queries (pieces of names, numbers,
// addresses, rooms, buildings, units, household numbers and groups, pinyin, LIKE's own
// wildcards, values and queries the index cannot fold), for a viewer who sees numbers in full
// and one who sees them masked, in both database modes, before and after writes that change,
// move and delete what the index holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/text.h"
#include "db/sql_text.h"
#include "support/api_fixture.h"
#include "tools/gen/village_generator.h"

namespace orvel::testing {
namespace {

class RegisterSearchApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    std::cout << "seed " << seed_ << " (ORVEL_TEST_SEED=" << seed_ << " repeats this run)\n";
    {
      auto conn = api().db().scope();
      gen::Options options;
      options.households = 150;
      options.seed = seed_;
      gen::generate(*conn, options);
    }
    // Values the index cannot fold, and LIKE's own wildcards in the data.
    int64_t house = api().exec("INSERT INTO houses (address, room_no) VALUES ('Émile街３号楼', 'Ａ-1')");
    int64_t household = api().exec(
        "INSERT INTO households (household_no, head_name, house_id, actual_address) VALUES "
        "('Ｘ-1', 'Zoë', %s, '幸福路％3号')",
        {house});
    for (const auto& [name, card, phone] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Émile", "11010119800101123x", "138-0000 1234"},
             {"100%_张", "１１０１０１", "电话无"},
             {"李Anna", "", "13800001234"}}) {
      api().exec("INSERT INTO residents (household_id, name, id_card, phone) VALUES (%s, %s, %s, %s)",
                 {household, name, card, phone});
    }
  }

  // Some of each searched column's values, cut into the pieces a clerk would type.
  std::vector<std::string> queries_from_data() {
    std::mt19937 random(seed_);
    auto conn = api().db().scope();
    auto some = [&](const std::string& sql) {
      auto rows = conn->query(sql);
      std::vector<std::string> out;
      for (int i = 0; i < 3 && !rows.empty(); ++i) {
        out.push_back(rows[random() % rows.size()].text("v"));
      }
      return out;
    };
    auto piece = [&](const std::string& value, size_t from, size_t n) {
      auto chars = utf8_chars(value);
      std::string out;
      for (size_t i = from; i < std::min(chars.size(), from + n); ++i) out += chars[i];
      return out;
    };
    std::vector<std::string> out;
    for (const auto& name : some("SELECT name AS v FROM residents WHERE name <> ''")) {
      out.insert(out.end(), {piece(name, 0, 1), piece(name, 1, 2), name});
    }
    for (const auto& card : some("SELECT id_card AS v FROM residents WHERE id_card <> ''")) {
      out.insert(out.end(), {card, piece(card, 6, 3), piece(card, 6, 8), piece(card, 14, 4)});
    }
    for (const auto& phone : some("SELECT phone AS v FROM residents WHERE phone <> ''")) {
      out.insert(out.end(), {phone, piece(phone, 3, 4), piece(phone, 7, 3)});
    }
    for (const auto& address : some("SELECT address AS v FROM houses WHERE address <> ''")) {
      out.insert(out.end(), {piece(address, 2, 2), piece(address, 1, 5)});
    }
    for (const auto& room : some("SELECT room_no AS v FROM houses WHERE room_no <> ''")) {
      out.push_back(room);
    }
    for (const auto& group : some("SELECT name AS v FROM village_groups")) out.push_back(group);
    for (const auto& head : some("SELECT head_name AS v FROM households WHERE head_name <> ''")) {
      out.push_back(head);
    }
    for (const auto& number :
         some("SELECT household_no AS v FROM households WHERE household_no <> ''")) {
      out.insert(out.end(), {number, piece(number, 1, 2)});
    }
    return out;
  }

  std::vector<int64_t> listed(const std::string& q, const std::string& token,
                              const std::string& list = "residents?life_status=" +
                                                        url_encode("全部") + "&page_size=5000") {
    auto res = api().get("/api/" + list + "&q=" + url_encode(q), token);
    EXPECT_EQ(res.status, 200) << q << ": " << res.body;
    std::vector<int64_t> ids;
    for (const auto& item : res.json["items"]) ids.push_back(item["id"].get<int64_t>());
    EXPECT_EQ(res.json.value("total", int64_t{-1}), static_cast<int64_t>(ids.size())) << q;
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The plain answer: every searched column of the joined register read with LIKE.
  // The ids "SELECT <alias>.id" + from finds with the search's LIKE over the columns.
  std::vector<int64_t> plain_ids(const std::string& from, const SearchCondition& condition) {
    auto conn = api().db().scope();
    std::vector<int64_t> ids;
    for (const auto& row : conn->query(from + " AND " + condition.sql + " ORDER BY 1",
                                       db::Params(condition.args.begin(), condition.args.end()))) {
      ids.push_back(row.integer("id"));
    }
    return ids;
  }

  std::vector<int64_t> plain(const std::string& q, bool numbers_whole) {
    return plain_ids(
        "SELECT r.id FROM residents r LEFT JOIN households h ON h.id = r.household_id LEFT JOIN "
        "houses ho ON ho.id = h.house_id LEFT JOIN village_groups g ON g.id = h.group_id WHERE "
        "r.deleted_at IS NULL",
        search_condition(
            {"r.name", "r.id_card", "r.phone", "ho.address", "ho.room_no", "g.name", "h.head_name"},
            trim(q), !numbers_whole, {"r.name", "h.head_name"}));
  }

  std::vector<int64_t> plain_households(const std::string& q) {
    return plain_ids(
        "SELECT h.id FROM households h LEFT JOIN houses ho ON ho.id = h.house_id LEFT JOIN "
        "village_groups g ON g.id = h.group_id WHERE h.deleted_at IS NULL",
        search_condition({"h.household_no", "h.head_name", "ho.address", "ho.room_no",
                          "h.actual_address", "g.name"},
                         trim(q), true, {"h.head_name"}));
  }

  std::vector<int64_t> plain_houses(const std::string& q) {
    return plain_ids("SELECT houses.id FROM houses WHERE 1 = 1",
                     search_condition({"building", "unit", "room_no", "address"}, trim(q), true));
  }

  void expect_plain_answers(const std::string& after) {
    std::vector<std::string> queries = {
        "张", "王", "zs", "zhang", "Zh", "%", "_", "!", "1", "12", "x", "X", "123x", "é", "Émile",
        "３", "１１０", "Ａ", "a-1", "号楼", "138-0000", "电话", "无", "Anna", "li", "组", " 张 ",
        "Ｘ", "x-1", "％", "幸福路", "新街", "单元", "2单元", "张家3", "1234", "0101123"};
    for (auto& q : queries_from_data()) queries.push_back(std::move(q));
    queries.insert(queries.end(), kept_queries_.begin(), kept_queries_.end());
    std::string staff = api().staff_token(), viewer = api().viewer_token();
    for (const auto& q : queries) {
      if (trim(q).empty()) continue;
      EXPECT_EQ(listed(q, staff), plain(q, false)) << "after " << after << ", q \"" << q << "\"";
      EXPECT_EQ(listed(q, viewer), plain(q, true))
          << "after " << after << ", q \"" << q << "\", numbers masked";
      EXPECT_EQ(listed(q, staff, "households?page_size=2000"), plain_households(q))
          << "after " << after << ", households, q \"" << q << "\"";
      EXPECT_EQ(listed(q, staff, "houses?page_size=500"), plain_houses(q))
          << "after " << after << ", houses, q \"" << q << "\"";
    }
  }

  std::vector<std::string> kept_queries_;  // asked after every write
  unsigned seed_ = [] {
    const char* given = std::getenv("ORVEL_TEST_SEED");
    return given ? static_cast<unsigned>(std::stoul(given)) : std::random_device()() % 100000;
  }();
};

TEST_P(RegisterSearchApiTest, AnswersEqualThePlainLikeBeforeAndAfterWrites) {
  // What house 4 held, asked again once it is deleted and put back with another address.
  for (const auto& row : api().db().scope()->query("SELECT address, room_no FROM houses WHERE id = 4")) {
    kept_queries_ = {utf8_prefix(row.text("address"), 2), row.text("room_no")};
  }
  expect_plain_answers("the first fill");
  const std::pair<std::string, std::string> writes[] = {
      {"names swapped", "UPDATE residents SET name = CASE WHEN id % 2 = 0 THEN '张伟' ELSE name "
                        "END WHERE id % 7 = 0"},
      {"numbers changed", "UPDATE residents SET id_card = '110101199901011234', phone = "
                          "'13912345678' WHERE id % 11 = 0"},
      {"addresses changed", "UPDATE houses SET address = '幸福路12号', room_no = '301' WHERE "
                            "id % 5 = 0"},
      {"buildings and units changed", "UPDATE houses SET building = '张家3号楼', unit = '2单元' "
                                     "WHERE id % 3 = 0"},
      {"a group renamed", "UPDATE village_groups SET name = '张家组' WHERE id = (SELECT id FROM "
                          "(SELECT MIN(id) AS id FROM village_groups) first)"},
      {"heads renamed", "UPDATE households SET head_name = '赵四' WHERE id % 3 = 0"},
      {"households renumbered", "UPDATE households SET household_no = CASE WHEN id % 2 = 0 THEN "
                                "'A-101' ELSE household_no END, actual_address = '张家湾3号' "
                                "WHERE id % 5 = 1"},
      {"houses deleted outright", "DELETE FROM houses WHERE id % 4 = 0"},
      {"residents deleted outright", "DELETE FROM residents WHERE id % 13 = 0"},
      // Its households still name it; the pieces of the address it had are left behind.
      {"a house put back under a deleted one's id",
       "INSERT INTO houses (id, address, room_no) VALUES (4, '新街', '9')"},
      {"a resident added", "INSERT INTO residents (name, id_card, phone) VALUES ('张新', "
                           "'110101200001011111', '13700001111')"},
  };
  for (const auto& [what, sql] : writes) {
    api().exec(sql);
    expect_plain_answers(what);
  }
}

ORVEL_BACKEND_TEST_SUITE(RegisterSearchApiTest);

}  // namespace
}  // namespace orvel::testing
