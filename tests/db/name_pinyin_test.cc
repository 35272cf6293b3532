// The pinyin keys of names at the database level, in both modes: the start-up fill of a register
// made before the keys existed (in batches), the keys a commit files for whatever wrote a name,
// and a backup that leaves the derived keys out.

#include "db/name_pinyin.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/schema_steps.h"
#include "db/sql_text.h"
#include "features/foundation/backup_dump.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

class NamePinyinTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ORVEL_SKIP_WITHOUT(GetParam());
    db_ = std::make_unique<TestDb>(GetParam());
  }

  // The residents whose name or head's name the query finds, as the lists search them.
  int64_t residents_found(db::Connection& conn, const std::string& q) {
    auto search = search_condition({"r.name"}, q, true, {"r.name"});
    return db::to_int(conn.scalar("SELECT COUNT(*) FROM residents r WHERE " + search.sql,
                                  db::Params(search.args.begin(), search.args.end())))
        .value_or(-1);
  }

  int64_t count(db::Connection& conn, const std::string& sql, const db::Params& args = {}) {
    return db::to_int(conn.scalar(sql, args)).value_or(-1);
  }

  std::unique_ptr<TestDb> db_;
};

// A register of an older version, larger than one batch, gets every key at start; the start
// after that finds nothing left to do.
TEST_P(NamePinyinTest, StartFillsTheKeysOfAnOlderRegister) {
  const std::vector<std::string> names = {"张三", "章珊", "单田芳", "吕布", "李四"};
  constexpr int kEach = 520;  // 2,600 residents: three batches
  {
    auto conn = db_->scope();
    ASSERT_EQ(db::schema_version(*conn), 0);
    for (int round = 0; round < kEach; ++round) {
      std::string sql = "INSERT INTO residents (name) VALUES (%s)";
      for (size_t i = 1; i < names.size(); ++i) sql += ", (%s)";
      conn->execute(sql, db::Params(names.begin(), names.end()));
    }
    conn->execute("INSERT INTO households (household_no, head_name) VALUES ('1', '单田芳')");
    conn->execute("INSERT INTO veterans (name) VALUES ('曾小贤')");
    conn->execute("UPDATE residents SET updated_at = '2001-02-03 04:05:06'");
  }
  {
    auto conn = db_->scope();
    db::upgrade_schema(*conn);
  }
  auto conn = db_->scope();
  for (const auto& c : db::pinyin_columns()) {
    std::string marker = std::string(c.column) + "_pinyin_of";
    EXPECT_EQ(count(*conn, std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE " + marker +
                               " IS NULL OR " + marker + " <> " + c.column),
              0)
        << c.table;
  }
  // Filing keys is no change a clerk made.
  EXPECT_EQ(
      count(*conn, "SELECT COUNT(*) FROM residents WHERE updated_at <> '2001-02-03 04:05:06'"), 0);
  EXPECT_EQ(residents_found(*conn, "zs"), 2 * kEach);
  EXPECT_EQ(residents_found(*conn, "zhangsan"), kEach);
  EXPECT_EQ(residents_found(*conn, "stf"), kEach);
  EXPECT_EQ(residents_found(*conn, "lv"), kEach);
  EXPECT_EQ(residents_found(*conn, "sty"), 0);
  EXPECT_EQ(
      count(*conn, "SELECT COUNT(*) FROM name_pinyin WHERE name = '曾小贤' AND pinyin = 'zxx'"), 1);
  int64_t keys = count(*conn, "SELECT COUNT(*) FROM name_pinyin");
  EXPECT_EQ(db::file_all_due_pinyin(*conn, false), 0);
  db::upgrade_schema(*conn);
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM name_pinyin"), keys);
}

// A commit files the keys of every name its statements wrote, however they wrote it; a
// rollback files nothing, and a database without the keys' columns yet commits as before.
TEST_P(NamePinyinTest, ACommitFilesTheNamesItWrote) {
  {
    auto conn = db_->scope();
    conn->execute("INSERT INTO residents (name) VALUES ('张三')");  // before the columns exist
  }
  {
    auto conn = db_->scope();
    db::upgrade_schema(*conn);
  }
  struct Write {
    std::string what, sql, finds, misses;
  };
  const Write writes[] = {
      {"insert", "INSERT INTO residents (name) VALUES ('吕布')", "lvbu", "x"},
      {"rename", "UPDATE residents SET name = '单田芳' WHERE name = '张三'", "stf", "zs"},
      {"insert of a select",
       "INSERT INTO households (household_no, head_name) SELECT '9', name FROM residents WHERE "
       "name = '吕布'",
       "lb", "x"},
      {"a name written back as it was", "UPDATE residents SET name = name", "lb", "zs"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    {
      auto conn = db_->scope();
      conn->execute(w.sql);
    }
    auto conn = db_->scope();
    EXPECT_GT(
        residents_found(*conn, w.finds) +
            count(*conn, "SELECT COUNT(*) FROM households WHERE " + db::pinyin_match("head_name"),
                  db::Params{w.finds, w.finds + "{"}),
        0);
    EXPECT_EQ(residents_found(*conn, w.misses), 0);
  }
  {
    auto conn = db_->connect();
    conn->execute("UPDATE residents SET name = '白骨精'");
    conn->rollback();
  }
  {
    // More names than one batch in one commit (an import): every one is filed.
    auto conn = db_->scope();
    for (int i = 0; i < 1300; ++i) conn->execute("INSERT INTO residents (name) VALUES ('曾小贤')");
  }
  auto conn = db_->scope();
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM name_pinyin WHERE name = '白骨精'"), 0);
  EXPECT_EQ(residents_found(*conn, "stf"), 1);
  EXPECT_EQ(residents_found(*conn, "zxx"), 1300);
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM residents WHERE name_pinyin_of IS NULL"), 0);
}

// A backup holds names, not what is derived from them: neither the key table nor the markers.
TEST_P(NamePinyinTest, BackupsLeaveTheKeysOut) {
  {
    auto conn = db_->scope();
    db::upgrade_schema(*conn);
    conn->execute("INSERT INTO residents (name) VALUES ('张三')");
  }
  auto conn = db_->connect();
  for (const auto& column : table_columns(*conn, "residents")) {
    EXPECT_FALSE(db::is_pinyin_column(column)) << column;
  }
  TempDir dir;
  auto file = dir.path() / "backup.json";
  dump_database(*conn, file);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("张三"), std::string::npos);
  EXPECT_EQ(text.find("pinyin"), std::string::npos);
}

ORVEL_BACKEND_TEST_SUITE(NamePinyinTest);

}  // namespace
}  // namespace orvel::testing
