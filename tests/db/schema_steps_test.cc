// The schema steps on databases of every age: a fresh base schema, one an older version grew
// while serving, one that refuses a step.

#include "db/schema_steps.h"

#include <gtest/gtest.h>

#include "db/settings.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

class SchemaStepsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ORVEL_SKIP_WITHOUT(GetParam());
    db_ = std::make_unique<TestDb>(GetParam());
  }
  bool has_column(const std::string& table, const std::string& column) {
    auto conn = db_->scope();
    for (const auto& row : conn->query("SHOW COLUMNS FROM " + table)) {
      if (row.text("Field") == column) return true;
    }
    return false;
  }
  std::unique_ptr<TestDb> db_;
};

TEST_P(SchemaStepsTest, BaseSchemaIsBroughtUpToDateOnce) {
  EXPECT_FALSE(has_column("users", "is_reimburse_clerk"));
  {
    auto conn = db_->scope();
    EXPECT_EQ(db::schema_version(*conn), 0);
    db::upgrade_schema(*conn);
    EXPECT_EQ(db::schema_version(*conn), db::latest_schema_version());
  }
  for (const auto& [table, column] :
       std::vector<std::pair<std::string, std::string>>{{"houses", "lat"},
                                                        {"households", "land_area"},
                                                        {"users", "portal_pin_hash"},
                                                        {"veterans", "service_status"},
                                                        {"party_members", "introducer"}}) {
    EXPECT_TRUE(has_column(table, column)) << table << "." << column;
  }
  auto conn = db_->scope();
  EXPECT_EQ(conn->query_one("SELECT is_reimburse_clerk FROM users WHERE username='admin'")
                ->integer("is_reimburse_clerk"),
            1);
  conn->execute("INSERT INTO party_branches (name) VALUES ('第一支部')");
  // A flag an administrator took away stays away: the steps that ran do not run again.
  conn->execute("UPDATE users SET is_reimburse_clerk=0");
  db::upgrade_schema(*conn);
  EXPECT_EQ(db::to_int(conn->scalar("SELECT MAX(is_reimburse_clerk) FROM users")), 0);
}

// Older versions added columns while serving and recorded no version: the steps take the
// database as it is.
TEST_P(SchemaStepsTest, ColumnsAnOlderVersionAddedAreKept) {
  {
    auto conn = db_->scope();
    conn->execute(conn->is_sqlite() ? "ALTER TABLE houses ADD COLUMN lat REAL"
                                    : "ALTER TABLE houses ADD COLUMN lat DECIMAL(10,7) NULL");
    conn->execute("UPDATE houses SET lat = 1");
  }
  auto conn = db_->scope();
  db::upgrade_schema(*conn);
  EXPECT_EQ(db::schema_version(*conn), db::latest_schema_version());
}

// The cadre register an older version made without its team, duty and grid columns keeps its
// members, who fall in the committee.
TEST_P(SchemaStepsTest, AnOlderCadreRegisterGainsItsTeamColumns) {
  {
    auto conn = db_->scope();
    conn->execute(conn->is_sqlite()
                      ? "CREATE TABLE committee_members (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "resident_id INTEGER DEFAULT NULL, name VARCHAR(50) NOT NULL DEFAULT '', "
                        "is_current INTEGER NOT NULL DEFAULT 1)"
                      : "CREATE TABLE committee_members (id INT UNSIGNED NOT NULL AUTO_INCREMENT "
                        "PRIMARY KEY, resident_id INT UNSIGNED DEFAULT NULL, name VARCHAR(50) NOT "
                        "NULL DEFAULT '', is_current TINYINT(1) NOT NULL DEFAULT 1)");
    conn->execute("INSERT INTO committee_members (name) VALUES ('张三')");
  }
  auto conn = db_->scope();
  db::upgrade_schema(*conn);
  auto row = conn->query_one("SELECT name, team_type, duty_desc, grid_id FROM committee_members");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("name"), "张三");
  EXPECT_EQ(row->text("team_type"), "committee");
  EXPECT_EQ(row->text("duty_desc"), "");
  EXPECT_TRUE(db::is_null((*row)["grid_id"]));
}

// An index a later version added: made on a database from an older base schema, taken as it
// is on one whose base schema has it.
TEST_P(SchemaStepsTest, IndexesAreMadeWhereMissing) {
  auto has_index = [&](db::Connection& conn) {
    return conn.is_sqlite() ? conn.query_one(
                                      "SELECT 1 FROM sqlite_master WHERE type='index' AND "
                                      "name='change_logs_idx_action'")
                                  .has_value()
                            : conn.query_one(
                                      "SELECT 1 FROM information_schema.statistics WHERE "
                                      "table_schema=DATABASE() AND table_name='change_logs' AND "
                                      "index_name='idx_action'")
                                  .has_value();
  };
  {
    auto conn = db_->scope();
    EXPECT_TRUE(has_index(*conn)) << "the base schema has it";
    db::upgrade_schema(*conn);
    conn->execute(conn->is_sqlite() ? "DROP INDEX change_logs_idx_action"
                                    : "ALTER TABLE change_logs DROP INDEX idx_action");
    conn->execute("DELETE FROM app_settings WHERE k='schema_version'");
    EXPECT_FALSE(has_index(*conn));
  }
  auto conn = db_->scope();
  db::upgrade_schema(*conn);
  EXPECT_TRUE(has_index(*conn));
}

TEST_P(SchemaStepsTest, AFailingStepSaysWhichAndStops) {
  {
    auto conn = db_->scope();
    conn->execute("DROP TABLE veterans");
  }
  auto conn = db_->scope();
  try {
    db::upgrade_schema(*conn);
    FAIL() << "the upgrade went on without the table";
  } catch (const db::SchemaError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("退役军人的服役状态"), std::string::npos) << message;
    EXPECT_NE(message.find("veterans"), std::string::npos) << message;
    if (!conn->is_sqlite()) {
      EXPECT_NE(message.find("ALTER"), std::string::npos) << message;
    }
  }
  // The steps before it are done and recorded; the next start begins at the failed one.
  EXPECT_EQ(db::schema_version(*conn), 4);
}

// Branch texts of members become branches once, however often the steps run, and the members
// are linked to them; SQLite gets the unique names MySQL has.
TEST_P(SchemaStepsTest, MemberBranchTextsBecomeBranchesOnce) {
  auto conn = db_->scope();
  db::upgrade_schema(*conn);
  conn->execute("INSERT INTO party_branches (name) VALUES ('第一支部')");
  for (const char* text : {" 第一支部 ", "第二支部", "第二支部", "", "第三支部"}) {
    conn->execute("INSERT INTO party_members (name, party_branch) VALUES ('m', %s)", {text});
  }
  for (int run = 0; run < 2; ++run) {
    conn->execute("DELETE FROM app_settings WHERE k='schema_version'");
    db::upgrade_schema(*conn);
  }
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM party_branches")), 3);
  EXPECT_EQ(db::to_int(conn->scalar(
                "SELECT COUNT(*) FROM party_members m JOIN party_branches b ON "
                "b.id = m.party_branch_id AND b.name = TRIM(m.party_branch)")),
            4);
  EXPECT_EQ(db::to_int(conn->scalar(
                "SELECT COUNT(*) FROM party_members WHERE party_branch_id IS NULL")),
            1);
  EXPECT_THROW(conn->execute("INSERT INTO party_branches (name) VALUES ('第二支部')"),
               db::IntegrityError);
}

ORVEL_BACKEND_TEST_SUITE(SchemaStepsTest);

}  // namespace
}  // namespace orvel::testing
