// Change counting and the kept id lists built on it: a statement is charged to the table it
// writes (or to every table when that cannot be told), the count moves with the commit, in the
// database, where another server process reads it; a kept list never shows what another
// connection has not committed.

#include "db/table_versions.h"

#include <gtest/gtest.h>

#include "db/schema_steps.h"
#include "http/kept_results.h"
#include "support/api_fixture.h"
#include "support/test_db.h"

namespace orvel::testing {
namespace {

TEST(WrittenTable, NamesTheTableAStatementChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM residents", ""},
      {"  -- note\n/* x */ select 1", ""},
      {"CREATE TABLE IF NOT EXISTS t (id INT)", ""},
      {"PRAGMA table_info(residents)", ""},
      {"INSERT INTO residents (name) VALUES (%s)", "residents"},
      {"insert ignore into `party_members` SET a=1", "party_members"},
      {"INSERT OR REPLACE INTO settings VALUES (1)", "settings"},
      {"REPLACE INTO orvel.Households VALUES (1)", "households"},
      {"/* lead */ UPDATE residents SET name='x'", "residents"},
      {"UPDATE LOW_PRIORITY households h SET h.group_id = NULL", "households"},
      {"UPDATE residents r JOIN households h ON h.id = r.household_id SET h.head_name = r.name",
       "*"},
      {"UPDATE residents, households SET residents.name = households.head_name", "*"},
      {"DELETE FROM veterans WHERE resident_id = %s", "veterans"},
      {"DELETE FROM veterans", "veterans"},
      {"DELETE v FROM veterans v JOIN residents r ON r.id = v.resident_id", "*"},
      {"DELETE FROM veterans USING veterans JOIN residents", "*"},
      {"ALTER TABLE residents ADD COLUMN x INT", "residents"},
      {"ALTER TABLE `households` DROP INDEX idx_x", "households"},
      {"ALTER TABLE residents AUTO_INCREMENT = 1", "*"},
      {"ALTER TABLE residents RENAME TO people", "*"},
      {"ALTER TABLE residents ADD COLUMN a INT, ADD INDEX i (a, b), DROP COLUMN c", "residents"},
      {"ALTER TABLE residents ADD COLUMN a INT, RENAME TO people", "*"},
      {"ALTER IGNORE TABLE residents ADD UNIQUE (x)", "*"},
      {"DROP INDEX IF EXISTS residents_idx_x", ""},
      {"TRUNCATE TABLE residents", "*"},
      {"DROP TABLE residents", "*"},
      {"WITH x AS (SELECT 1) DELETE FROM residents", "*"},
      {"INSERT INTO table_versions (table_name, version) VALUES ('x', 1)", ""},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(db::written_table(sql), table) << sql;
}

class TableVersionsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ORVEL_SKIP_WITHOUT(GetParam());
    db_ = std::make_unique<TestDb>(GetParam());
    auto conn = db_->connect();
    db::upgrade_schema(*conn);
  }
  std::unique_ptr<TestDb> db_;
};

constexpr std::string_view kResidents[] = {"residents"};
constexpr std::string_view kHouses[] = {"houses"};

TEST_P(TableVersionsTest, CountMovesWithTheCommit) {
  auto conn = db_->connect();
  auto version = [&](std::span<const std::string_view> tables) {
    return db::tables_version(*conn, tables).value();
  };
  uint64_t before = version(kResidents), houses = version(kHouses);
  conn->execute("INSERT INTO residents (name) VALUES ('张三')");
  conn->rollback();
  EXPECT_EQ(version(kResidents), before) << "nothing changed";
  conn->execute("INSERT INTO residents (name) VALUES ('张三')");
  EXPECT_EQ(version(kResidents), before) << "not before the commit";
  conn->commit();
  EXPECT_GT(version(kResidents), before);
  EXPECT_EQ(version(kHouses), houses);

  // MySQL's DDL commits by itself: a table's changed shape counts for that table even when the
  // transaction it ran in is rolled back, and a statement of unknown reach for every table.
  before = version(kResidents);
  houses = version(kHouses);
  conn->execute("ALTER TABLE residents ADD COLUMN probe_col INT");
  conn->rollback();
  EXPECT_GT(version(kResidents), before);
  EXPECT_EQ(version(kHouses), houses);
  conn->execute("CREATE TABLE probe_table (id INT)");
  conn->commit();
  conn->execute("DROP TABLE probe_table");
  conn->rollback();
  EXPECT_GT(version(kHouses), houses);
}

TEST_P(TableVersionsTest, KeptIdsNeverShowAnUncommittedWrite) {
  const std::string sql = "SELECT id FROM residents ORDER BY id";
  auto writer = db_->connect();
  auto reader = db_->connect();
  writer->execute("INSERT INTO residents (name) VALUES ('已提交')");
  writer->commit();
  EXPECT_EQ(kept_ids(*reader, sql, {}, kResidents)->size(), 1u);

  // The writer sees its own row inside its transaction; nobody else may, then or afterwards.
  writer->execute("INSERT INTO residents (name) VALUES ('未提交')");
  EXPECT_EQ(kept_ids(*writer, sql, {}, kResidents)->size(), 2u);
  EXPECT_EQ(kept_ids(*reader, sql, {}, kResidents)->size(), 1u);
  writer->rollback();
  EXPECT_EQ(kept_ids(*reader, sql, {}, kResidents)->size(), 1u);

  writer->execute("INSERT INTO residents (name) VALUES ('再提交')");
  writer->commit();
  EXPECT_EQ(kept_ids(*reader, sql, {}, kResidents)->size(), 2u);
}

ORVEL_BACKEND_TEST_SUITE(TableVersionsTest);

}  // namespace
}  // namespace orvel::testing
