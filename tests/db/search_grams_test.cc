// The search pieces of a register made before the search index existed, in both modes: the
// start-up fill (several batches) leaves no row due, touches no clerk's time stamp, and the
// index then finds exactly what LIKE finds.

#include "db/search_grams.h"

#include <gtest/gtest.h>

#include "db/schema_steps.h"
#include "db/sql_text.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

class SearchGramsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ORVEL_SKIP_WITHOUT(GetParam());
    db_ = std::make_unique<TestDb>(GetParam());
  }

  int64_t count(db::Connection& conn, const std::string& sql, const db::Params& args = {}) {
    return db::to_int(conn.scalar(sql, args)).value_or(-1);
  }

  std::unique_ptr<TestDb> db_;
};

TEST_P(SearchGramsTest, StartFillsThePiecesOfAnOlderRegister) {
  struct Person {
    const char *name, *id_card, *phone;
  };
  const Person people[] = {{"张三", "110101199001010011", "13812345678"},
                           {"李小四", "11010119850202002X", ""},
                           {"Wang Wu", "", "13900001111"},
                           {"赵六", "１２３", "010-8888"}};  // pieces the index cannot fold
  constexpr int kRounds = 600;  // 2,400 residents: three batches
  {
    auto conn = db_->scope();
    ASSERT_EQ(db::schema_version(*conn), 0);
    for (int round = 0; round < kRounds; ++round) {
      std::string sql = "INSERT INTO residents (name, id_card, phone) VALUES ";
      db::Params args;
      for (const auto& p : people) {
        sql += args.empty() ? "(%s, %s, %s)" : ", (%s, %s, %s)";
        args.insert(args.end(), {std::string(p.name), std::string(p.id_card), std::string(p.phone)});
      }
      conn->execute(sql, args);
    }
    conn->execute("UPDATE residents SET updated_at = '2001-02-03 04:05:06'");
  }
  {
    auto conn = db_->scope();
    db::upgrade_schema(*conn);
  }
  auto conn = db_->scope();
  for (const char* column : {"name", "id_card", "phone"}) {
    std::string marker = std::string(column) + "_grams_of";
    EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM residents WHERE " + marker + " IS NULL OR " +
                               marker + " <> " + column),
              0)
        << column;
  }
  // Filing pieces is no change a clerk made.
  EXPECT_EQ(
      count(*conn, "SELECT COUNT(*) FROM residents WHERE updated_at <> '2001-02-03 04:05:06'"), 0);

  struct Search {
    const char *column, *q;
  };
  const Search searches[] = {{"name", "张"},       {"name", "小四"},    {"name", "wang w"},
                             {"name", "赵六"},     {"id_card", "0101"}, {"id_card", "02002x"},
                             {"phone", "345"},    {"phone", "-888"}};
  for (const auto& s : searches) {
    auto parts = db::ids_containing(db::gram_field("residents", s.column), s.q);
    ASSERT_TRUE(parts) << s.q;
    std::string sql;
    db::Params args;
    for (const auto& part : *parts) {
      sql += (sql.empty() ? "" : " UNION ") + part.sql;
      args.insert(args.end(), part.args.begin(), part.args.end());
    }
    int64_t found = count(*conn, "SELECT COUNT(*) FROM (" + sql + ") found", args);
    int64_t like = count(*conn,
                         std::string("SELECT COUNT(*) FROM residents WHERE ") + s.column + kLike,
                         {like_contains(s.q)});
    EXPECT_EQ(found, like) << s.column << " " << s.q;
    EXPECT_GT(like, 0) << s.column << " " << s.q;
  }

  // The start after that finds nothing left to do.
  int64_t pieces = count(*conn, "SELECT COUNT(*) FROM search_grams");
  db::upgrade_schema(*conn);
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM search_grams"), pieces);
}

ORVEL_BACKEND_TEST_SUITE(SearchGramsTest);

}  // namespace
}  // namespace orvel::testing
