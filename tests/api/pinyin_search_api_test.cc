// Finding people by the sound of their names in both database modes: which pinyin queries find
// which residents, every register that searches names taking them, and the keys staying right
// through every kind of write (routes, an import, a restore, a statement by hand).

#include <gtest/gtest.h>

#include <set>

#include "base/pinyin.h"
#include "db/name_pinyin.h"
#include "storage/xlsx_writer.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

using Names = std::multiset<std::string>;

class PinyinSearchApiTest : public ApiTest {
 protected:
  // The values of field in the list's items for q.
  Names found(const std::string& path, const std::string& q, const std::string& field = "name") {
    auto res = api().get(path + (path.find('?') == std::string::npos ? "?" : "&") +
                             "page_size=100&q=" + url_encode(q),
                         api().admin_token());
    EXPECT_EQ(res.status, 200) << path << " q=" << q << ": " << res.body;
    Names names;
    for (const auto& item : res.json["items"]) names.insert(item.value(field, ""));
    return names;
  }

  // Every name of every searched column has its keys filed, and no others.
  void expect_keys_filed(const std::string& after) {
    SCOPED_TRACE(after);
    auto conn = api().db().scope();
    for (const auto& c : db::pinyin_columns()) {
      std::string marker = std::string(c.column) + "_pinyin_of";
      for (const auto& row : conn->query(std::string("SELECT ") + c.column + " AS name, COALESCE(" +
                                         marker + ", '(未登记)') AS marker FROM " + c.table)) {
        std::string name = row.text("name");
        EXPECT_EQ(row.text("marker"), name) << c.table << "." << c.column;
        std::vector<std::string> filed;
        for (const auto& key : conn->query(
                 "SELECT pinyin FROM name_pinyin WHERE name = %s ORDER BY pinyin", {name})) {
          filed.push_back(key.text("pinyin"));
        }
        EXPECT_EQ(filed, pinyin_keys(name)) << c.table << " " << name;
      }
    }
  }
};

// Each row names residents the query must find, and with it every other resident it must not.
TEST_P(PinyinSearchApiTest, ResidentQueriesFindTheirNamesOnly) {
  for (const char* name :
       {"张三", "章珊", "单田芳", "吕布", "李Anna", "Tom Smith", "王五", "100%_张"}) {
    api().exec("INSERT INTO residents (name) VALUES (%s)", {std::string(name)});
  }
  struct Case {
    std::string q;
    Names names;
  };
  const Case cases[] = {
      {"zs", {"张三", "章珊"}},
      {"ZS", {"张三", "章珊"}},
      {"zhangsan", {"张三"}},
      {"zhang san", {"张三"}},
      {"san", {"张三"}},
      {"zhangshan", {"章珊"}},
      {"stf", {"单田芳"}},
      {"shantianfang", {"单田芳"}},
      {"dtf", {"单田芳"}},
      {"sty", {}},
      {"lv", {"吕布"}},
      {"lu", {"吕布"}},
      {"anna", {"李Anna"}},
      {"la", {"李Anna"}},
      {"ts", {"Tom Smith"}},
      {"Smith", {"Tom Smith"}},
      // One letter finds every name with a syllable that begins with it.
      {"w", {"王五"}},
      {"z", {"张三", "章珊", "100%_张"}},
      {"xyz", {}},
      // Chinese, digits and marks search as they always did: the characters themselves.
      {"张", {"张三", "100%_张"}},
      {"%_", {"100%_张"}},
      {"z1", {}},
      {"", {"张三", "章珊", "单田芳", "吕布", "李Anna", "Tom Smith", "王五", "100%_张"}},
  };
  for (const auto& c : cases) EXPECT_EQ(found("/api/residents", c.q), c.names) << "q=" << c.q;
}

// Every register whose search takes a person's name takes its pinyin too, and only for the
// person's name: a branch or group named like a person is no person.
TEST_P(PinyinSearchApiTest, EveryNameSearchTakesPinyin) {
  struct Register {
    std::string path, insert, field;
    std::string second;  // the text before the name of a second value, when the insert has one
  };
  const Register registers[] = {
      {"/api/residents", "INSERT INTO residents (name) VALUES (%s)", "name"},
      {"/api/households", "INSERT INTO households (head_name) VALUES (%s)", "head_name"},
      {"/api/veterans", "INSERT INTO veterans (name) VALUES (%s)", "name"},
      {"/api/party_members", "INSERT INTO party_members (name) VALUES (%s)", "name"},
      {"/api/party/members", "", "name"},  // the same rows, in the party's own roster
      {"/api/dibao_households", "INSERT INTO dibao_households (head_name) VALUES (%s)",
       "head_name"},
      {"/api/tekun_households", "INSERT INTO tekun_households (head_name) VALUES (%s)",
       "head_name"},
      {"/api/disabled_persons", "INSERT INTO disabled_persons (name) VALUES (%s)", "name"},
      {"/api/party-awards",
       "INSERT INTO party_excellent_awards (name, award_year) VALUES (%s, 2024)", "name"},
      {"/api/committee_members", "INSERT INTO committee_members (name) VALUES (%s)", "name"},
      {"/api/groups", "INSERT INTO village_groups (leader_name, name) VALUES (%s, %s)",
       "leader_name", "东组"},
      {"/api/party-branches", "INSERT INTO party_branches (secretary_name, name) VALUES (%s, %s)",
       "secretary_name", "支部"},
      {"/api/visits", "INSERT INTO visit_records (staff_name) VALUES (%s)", "staff_name"},
      {"/api/disputes", "INSERT INTO disputes (handler_name, title) VALUES (%s, '纠纷')",
       "handler_name"},
  };
  for (const auto& r : registers) {
    SCOPED_TRACE(r.path);
    for (std::string name : {"单田芳", "王五"}) {
      if (r.insert.empty()) continue;
      db::Params args{name};
      if (!r.second.empty()) args.emplace_back(r.second + name);
      api().exec(r.insert, args);
    }
    EXPECT_EQ(found(r.path, "stf", r.field), Names{"单田芳"});
    EXPECT_EQ(found(r.path, "ww", r.field), Names{"王五"});
    EXPECT_EQ(found(r.path, "单", r.field), Names{"单田芳"});
    EXPECT_EQ(found(r.path, "sty", r.field), Names{});
  }
  // A group's own name and a branch's own name are no person's.
  EXPECT_EQ(found("/api/groups", "dz", "leader_name"), Names{});
  EXPECT_EQ(found("/api/party-branches", "zb", "secretary_name"), Names{});
  // Lists that search the register's names through a household or a resident.
  api().exec("UPDATE visit_records SET household_id = (SELECT MIN(id) FROM households)");
  EXPECT_EQ(found("/api/visits", "stf", "head_name").size(), 2u);
}

// The keys follow the names through every kind of write, and the search with them.
TEST_P(PinyinSearchApiTest, KeysStayRightThroughEveryKindOfWrite) {
  std::string admin = api().admin_token();
  auto created = api().post("/api/residents", {{"name", "钱多多"}}, admin);
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = std::to_string(created.json["id"].get<int64_t>());
  expect_keys_filed("a resident created");
  EXPECT_EQ(found("/api/residents", "qdd"), Names{"钱多多"});

  ASSERT_EQ(api().put("/api/residents/" + id, {{"name", "孙悟空"}}, admin).status, 200);
  expect_keys_filed("a resident renamed");
  EXPECT_EQ(found("/api/residents", "qdd"), Names{});
  EXPECT_EQ(found("/api/residents", "swk"), Names{"孙悟空"});

  auto household = api().post("/api/households", {{"head_name", "单田芳"}}, admin);
  ASSERT_EQ(household.status, 200) << household.body;
  ASSERT_EQ(api().post("/api/veterans", {{"resident_id", created.json["id"]}}, admin).status, 200);
  expect_keys_filed("a household and a veteran created");
  EXPECT_EQ(found("/api/households", "stf", "head_name"), Names{"单田芳"});
  EXPECT_EQ(found("/api/veterans", "wukong"), Names{"孙悟空"});

  XlsxBook book;
  book.add_sheet("Sheet1");
  book.write_row(0, {"姓名", "性别"});
  book.write_row(1, {"曾小贤", "男"});
  book.write_row(2, {"吕小布", "男"});
  auto imported = api().upload("/api/import/residents", {{"file", book.finish(), "a.xlsx", ""}},
                               api().staff_token());
  ASSERT_EQ(imported.status, 200) << imported.body;
  expect_keys_filed("a workbook imported");
  EXPECT_EQ(found("/api/residents", "zxx"), Names{"曾小贤"});
  EXPECT_EQ(found("/api/residents", "lvxiao"), Names{"吕小布"});

  // A statement by hand, which no route knows of, and one that is rolled back.
  api().exec("UPDATE residents SET name = '吕布' WHERE name = '吕小布'");
  {
    auto conn = api().db().connect();
    conn->execute("UPDATE residents SET name = '白骨精' WHERE name = '孙悟空'");
    conn->rollback();
  }
  expect_keys_filed("a statement by hand and one rolled back");
  EXPECT_EQ(found("/api/residents", "lvb"), Names{"吕布"});
  EXPECT_EQ(found("/api/residents", "bgj"), Names{});

  auto backup = api().post("/api/backups", Json{{"password", "pinyin-backup"}}, admin);
  ASSERT_EQ(backup.status, 200) << backup.body;
  api().exec("UPDATE residents SET name = '猪八戒' WHERE name = '孙悟空'");
  auto restored = api().post(
      "/api/backups/" + backup.json["name"].get<std::string>() + "/restore",
      Json{{"confirm_text", "恢复备份"}, {"backup_first", false}, {"password", "pinyin-backup"}},
      admin);
  ASSERT_EQ(restored.status, 200) << restored.body;
  // The backup holds the register, not the keys: the restore files them again.
  EXPECT_FALSE(restored.json["restored"].contains("name_pinyin"));
  expect_keys_filed("a backup restored");
  std::string again = api().login("admin");
  auto after = api().get("/api/residents?q=swk", again);
  ASSERT_EQ(after.json["total"], 1) << after.body;
  EXPECT_EQ(api().get("/api/residents?q=zbj", again).json["total"], 0);
  // The markers are the server's own: no answer carries them.
  EXPECT_EQ(after.body.find("_pinyin_"), std::string::npos) << after.body;
}

ORVEL_API_TEST_SUITE(PinyinSearchApiTest);

}  // namespace
}  // namespace orvel::testing
