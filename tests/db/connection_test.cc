// The database layer in both modes: values round-trip unchanged, rows keep their shape, errors
// map onto the two kinds routes catch, and a scope is all or nothing.

#include "db/connection.h"

#include <gtest/gtest.h>

#include "db/sqlite_connection.h"
#include "support/api_fixture.h"
#include "support/test_db.h"

namespace orvel::testing {
namespace {

// Runs once per Backend. SetUp skips when that backend is unavailable, then builds a TestDb for
// the test.
class ConnectionTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ORVEL_SKIP_WITHOUT(GetParam());
    db_ = std::make_unique<TestDb>(GetParam());
  }
  std::unique_ptr<TestDb> db_;
};

TEST_P(ConnectionTest, TextValuesRoundTripUnchanged) {
  // Quotes, backslashes, placeholder-like "%s", "%%" and "?", CJK text, control characters, an
  // injection string, raw bytes 0x01 and 0x7f, and the empty string. Each is bound as a parameter
  // and must come back byte for byte, so a placeholder inside a value is never expanded.
  const std::string values[] = {"it's \"quoted\"",          "back\\slash\\\\",
                                "%s and %% and ?",          "中文：张三（户主）",
                                "line\nbreak\ttab",         "'; DROP TABLE houses; --",
                                std::string("\x01\x7f", 2), ""};
  for (const auto& v : values) {
    {
      // The inner scope commits when it ends, so the separate scope below sees the row.
      auto conn = db_->scope();
      conn->execute("INSERT INTO houses (building, remark) VALUES (%s, %s)", {v, v});
    }
    auto conn = db_->scope();
    auto row = conn->query_one("SELECT building, remark FROM houses WHERE building=%s", {v});
    ASSERT_TRUE(row) << v;
    EXPECT_EQ(row->text("building"), v);
    EXPECT_EQ(row->text("remark"), v);
    // Clears the table so that the next value's lookup finds only its own row.
    conn->execute("DELETE FROM houses");
  }
}

TEST_P(ConnectionTest, NumbersDatesAndNullsComeBackInOneForm) {
  {
    auto conn = db_->scope();
    conn->execute(
        "INSERT INTO dibao_households (head_name, member_count, monthly_amount, start_date) "
        "VALUES (%s, %s, %s, %s)",
        {std::string("李四"), int64_t{3}, 512.5, std::string("2024-02-29")});
    // Only head_name is given, so the other columns take their defaults.
    conn->execute("INSERT INTO dibao_households (head_name) VALUES ('王五')");
  }
  auto conn = db_->scope();
  auto rows = conn->query(
      "SELECT head_name, member_count, monthly_amount, start_date FROM dibao_households ORDER BY "
      "id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(rows[0]["member_count"]), 3);
  EXPECT_DOUBLE_EQ(std::get<double>(rows[0]["monthly_amount"]), 512.5);
  EXPECT_EQ(std::get<std::string>(rows[0]["start_date"]), "2024-02-29");
  EXPECT_TRUE(db::is_null(rows[1]["start_date"]));
  // The omitted start_date reads as null, but the omitted monthly_amount reads as 0.0, not null.
  EXPECT_DOUBLE_EQ(db::to_double(rows[1]["monthly_amount"]).value(), 0.0);

  auto ts = conn->query_one("SELECT created_at FROM users WHERE username='admin'");
  ASSERT_TRUE(ts);
  std::string created = ts->text("created_at");
  // A timestamp comes back as "YYYY-MM-DD HH:MM:SS", 19 characters with a space at index 10 on
  // both backends.
  ASSERT_EQ(created.size(), 19u) << created;
  EXPECT_EQ(created[10], ' ');
}

TEST_P(ConnectionTest, RowsKeepSelectOrderAndLaterDuplicateNamesWin) {
  auto conn = db_->scope();
  // Three columns but two names: the row keeps first-seen order (b, a), yet b holds the later
  // value, 3.
  auto row = conn->query_one("SELECT 1 AS b, 2 AS a, 3 AS b");
  ASSERT_TRUE(row);
  ASSERT_EQ(row->columns().size(), 2u);
  EXPECT_EQ(row->columns()[0], "b");
  EXPECT_EQ(row->columns()[1], "a");
  EXPECT_EQ(row->integer("b"), 3);
  // An absent column reads as null instead of throwing.
  EXPECT_TRUE(db::is_null((*row)["missing"]));
}

TEST_P(ConnectionTest, LastRowIdAndRowCount) {
  auto conn = db_->scope();
  auto first = conn->execute("INSERT INTO houses (building) VALUES (%s)", {std::string("1栋")});
  auto second = conn->execute("INSERT INTO houses (building) VALUES (%s)", {std::string("2栋")});
  ASSERT_TRUE(first.lastrowid && second.lastrowid);
  // Ids from two inserts in one scope are consecutive.
  EXPECT_EQ(*second.lastrowid, *first.lastrowid + 1);
  auto updated = conn->execute("UPDATE houses SET remark='x'");
  EXPECT_EQ(updated.rowcount, 2);
  auto many = conn->executemany("INSERT INTO houses (building) VALUES (%s)",
                                {{std::string("3栋")}, {std::string("4栋")}, {std::string("5栋")}});
  // executemany sums the row counts of its three parameter sets.
  EXPECT_EQ(many.rowcount, 3);
}

TEST_P(ConnectionTest, ConstraintViolationIsIntegrityError) {
  auto conn = db_->scope();
  // The duplicate username and the NULL name both map to IntegrityError.
  EXPECT_THROW(conn->execute("INSERT INTO users (username, password_hash, role) VALUES "
                             "('admin', 'x', 'staff')"),
               db::IntegrityError);
  EXPECT_THROW(conn->execute("INSERT INTO residents (name) VALUES (NULL)"), db::IntegrityError);
}

TEST_P(ConnectionTest, WrongValueIsDataErrorOnMariadb) {
  if (GetParam() == Backend::kSqlite) {
    // SQLite stores any role text: the schema converter turns the enumeration into TEXT.
    auto conn = db_->scope();
    EXPECT_NO_THROW(conn->execute(
        "INSERT INTO users (username, password_hash, role) VALUES ('x', 'y', 'boss')"));
    return;
  }
  auto conn = db_->scope();
  EXPECT_THROW(
      conn->execute("INSERT INTO users (username, password_hash, role) VALUES ('x', 'y', 'boss')"),
      db::DataError);
  // A 200-character building is refused with DataError on MariaDB, just like the unknown role.
  EXPECT_THROW(conn->execute("INSERT INTO houses (building) VALUES (%s)", {std::string(200, 'x')}),
               db::DataError);
}

TEST_P(ConnectionTest, FailedScopeLeavesNothingBehind) {
  try {
    // The third statement throws; leaving the scope through the exception rolls back the insert
    // and the update before it.
    auto conn = db_->scope();
    conn->execute("INSERT INTO houses (building) VALUES ('1栋')");
    conn->execute("UPDATE users SET display_name='改过' WHERE username='admin'");
    conn->execute("INSERT INTO no_such_table VALUES (1)");
    FAIL() << "the bad statement must throw";
  } catch (const db::DatabaseError&) {
  }
  auto conn = db_->scope();
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM houses")).value(), 0);
  EXPECT_EQ(conn->query_one("SELECT display_name FROM users WHERE username='admin'")
                ->text("display_name"),
            "系统管理员");
}

// A savepoint opened before any write still belongs to the scope's transaction: the failed
// item vanishes, the items around it commit, and a failure of the whole scope undoes all.
TEST_P(ConnectionTest, SavepointDropsOnlyTheFailedItem) {
  // Runs one insert in a savepoint named "item", followed by a failing statement when fail_after
  // is set.
  auto add = [](db::Connection& conn, const std::string& building, bool fail_after) {
    db::in_savepoint(conn, "item", [&] {
      conn.execute("INSERT INTO houses (building) VALUES (%s)", {building});
      if (fail_after) conn.execute("INSERT INTO no_such_table VALUES (1)");
    });
  };
  {
    auto conn = db_->scope();
    add(*conn, "1栋", false);
    // Only 2栋 is rolled back; the scope goes on and later commits 1栋 and 3栋.
    EXPECT_THROW(add(*conn, "2栋", true), db::DatabaseError);
    add(*conn, "3栋", false);
  }
  try {
    auto conn = db_->scope();
    add(*conn, "4栋", false);
    // The exception leaves the scope uncommitted, so 4栋 is undone even though its savepoint
    // succeeded.
    throw std::runtime_error("the scope fails after its item");
  } catch (const std::runtime_error&) {
  }
  auto conn = db_->scope();
  std::vector<std::string> kept;
  for (const auto& row : conn->query("SELECT building FROM houses ORDER BY id")) {
    kept.push_back(row.text("building"));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"1栋", "3栋"}));
}
TEST_P(ConnectionTest, CommittedScopeIsSeenByTheNextConnection) {
  {
    auto conn = db_->scope();
    // The same upsert text runs on both backends; the second run hits the existing key and must
    // change v from a to b.
    conn->execute(
        "INSERT INTO app_settings (k, v) VALUES (%s, %s) ON DUPLICATE KEY UPDATE v=VALUES(v)",
        {std::string("k1"), std::string("a")});
    conn->execute(
        "INSERT INTO app_settings (k, v) VALUES (%s, %s) ON DUPLICATE KEY UPDATE v=VALUES(v)",
        {std::string("k1"), std::string("b")});
  }
  auto conn = db_->scope();
  EXPECT_EQ(conn->query_one("SELECT v FROM app_settings WHERE k='k1'")->text("v"), "b");
}

TEST_P(ConnectionTest, ColumnProbeWorksInBothModes) {
  auto conn = db_->scope();
  // SHOW COLUMNS works on SQLite as well, and its rows carry a Field column.
  EXPECT_EQ(conn->query("SHOW COLUMNS FROM houses LIKE 'building'").size(), 1u);
  EXPECT_TRUE(conn->query("SHOW COLUMNS FROM houses LIKE 'lat'").empty());
  EXPECT_TRUE(conn->query("SHOW COLUMNS FROM houses LIKE 'building'")[0].has("Field"));
}

// Statements are prepared once per connection and reused: a kept statement must see the schema
// as it is now and keep working after a failed run; on SQLite it must hold no read snapshot
// between uses (a checkpoint could not empty the journal).
TEST_P(ConnectionTest, KeptStatementsFollowTheSchemaAndHoldNothing) {
  // Plain connections rather than scopes, so commit and rollback are called explicitly.
  auto reader = db_->connect();
  auto writer = db_->connect();
  writer->execute("INSERT INTO houses (building) VALUES ('1栋')");
  writer->commit();
  // all() runs the same text each time, so the reader keeps reusing one prepared statement.
  auto all = [&] { return reader->query("SELECT * FROM houses WHERE id > %s", {int64_t{0}}); };
  EXPECT_EQ(all().size(), 1u);
  auto checkpoint = [&] {
    if (GetParam() == Backend::kSqlite) db::checkpoint_sqlite(db_->sqlite_path().string());
  };
  // The checkpoint runs while the reader's kept statement sits idle and must not throw.
  EXPECT_NO_THROW(checkpoint());

  auto has_probe = [&] {
    bool shown = false, listed = GetParam() == Backend::kMysql;
    for (const auto& row : reader->query("SHOW COLUMNS FROM houses")) {
      shown = shown || row.text("Field") == "probe";
    }
    if (GetParam() == Backend::kSqlite) {
      listed = false;
      for (const auto& row : reader->query("PRAGMA table_info(houses)")) {
        listed = listed || row.text("name") == "probe";
      }
    }
    return shown && listed;
  };
  EXPECT_FALSE(has_probe());
  // The writer alters the table after the reader has prepared its statements; the reader must then
  // see the new column in every query.
  writer->execute("ALTER TABLE houses ADD COLUMN probe INTEGER");
  EXPECT_TRUE(has_probe());
  EXPECT_TRUE(all().front().has("probe"));

  const std::string insert = "INSERT INTO houses (id, building) VALUES (%s, 'x')";
  // Reusing an existing id raises IntegrityError. After a rollback, the same kept statement must
  // still insert id 99.
  EXPECT_THROW(reader->execute(insert, {all().front()["id"]}), db::IntegrityError);
  reader->rollback();
  reader->execute(insert, {int64_t{99}});
  reader->commit();
  EXPECT_EQ(all().size(), 2u);
  EXPECT_NO_THROW(checkpoint());
}

ORVEL_BACKEND_TEST_SUITE(ConnectionTest);

TEST(SqliteConnection, WriterWaitsForAnotherWriterThenFails) {
  TestDb db(Backend::kSqlite);
  auto holder = db.connect();
  // The insert is not committed, so holder keeps its write transaction open.
  holder->execute("INSERT INTO houses (building) VALUES ('1栋')");  // open write transaction
  // The waiter gets a 200 ms busy timeout: it retries for about that long, then throws.
  auto waiter = db::connect_sqlite(db.sqlite_path().string(), std::chrono::milliseconds(200));
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(waiter->execute("INSERT INTO houses (building) VALUES ('2栋')"), db::DatabaseError);
  // A 150 ms lower bound shows the waiter actually waited, leaving margin below the 200 ms
  // timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // Readers are never blocked by the writer.
  EXPECT_EQ(db::to_int(waiter->scalar("SELECT COUNT(*) FROM houses")).value(), 0);
}

}  // namespace
}  // namespace orvel::testing
