// The security status and signing secret, encrypted backups (create, list, download, upload,
// automatic, restore), clearing the database and the offline snapshot, on both databases: what
// a backup holds comes back row for row, a restore is all or nothing and trusts nothing of the
// file, backups never overwrite each other, and old tokens stop working when they should.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/clock.h"
#include "db/settings.h"
#include "storage/backup_crypto.h"
#include "storage/backup_file.h"
#include "support/api_fixture.h"
#include "support/temp_dir.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

// Used both to make backups and to open them; it passes the server's six-character minimum.
constexpr const char* kBackupPassword = "backup-pass-1";

class BackupsApiTest : public ApiTest {
 protected:
  // The folder the server writes backups into and lists them from.
  fs::path backup_dir() { return api().facilities().config().backup_dir; }

  // A small register (a group, two households with residents, a veteran) and the three accounts.
  void seed() {
    // Asking for the staff and viewer tokens makes sure those accounts exist before any rows are
    // added.
    api().staff_token();
    api().viewer_token();
    // exec returns the new row's id, which links the households, residents and the veteran.
    int64_t group = api().exec("INSERT INTO village_groups (name, code, sort_order) VALUES ('一组', '1', 1)");
    int64_t h1 = api().exec(
        "INSERT INTO households (household_no, head_name, remark, group_id) VALUES ('H1', '张三', "
        "'', %s)",
        {group});
    int64_t h2 = api().exec(
        "INSERT INTO households (household_no, head_name, remark) VALUES ('H2', '李四', '')");
    int64_t r1 = api().exec(
        "INSERT INTO residents (household_id, name, id_card, phone, gender, relation, birth_date) "
        "VALUES (%s, '张三', '110101199001011234', '13800001111', '男', '户主', '1990-01-01')",
        {h1});
    api().exec(
        "INSERT INTO residents (household_id, name, gender, relation) VALUES (%s, '张小', '女', "
        "'女儿')",
        {h1});
    api().exec(
        "INSERT INTO residents (household_id, name, gender, relation) VALUES (%s, '李四', '男', "
        "'户主')",
        {h2});
    // Three residents and one veteran in all, the counts the restore later reports.
    api().exec("INSERT INTO veterans (resident_id, name, id_card) VALUES (%s, '张三', '110101199001011234')",
               {r1});
  }

  // Every row of the table as text, in id order (or whole-row order without an id).
  std::vector<std::string> table_rows(const std::string& table) {
    auto conn = api().db().scope();
    std::vector<std::string> out;
    // Rows are read without ORDER BY; sorting the text lines afterwards makes two reads of the
    // same rows compare equal.
    for (const auto& row : conn->query("SELECT * FROM " + table)) {
      std::string line;
      for (size_t i = 0; i < row.columns().size(); ++i) {
        line += row.columns()[i] + "=" + db::to_text(row.values()[i]) + ";";
      }
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  int64_t count(const std::string& sql) {
    auto conn = api().db().scope();
    // -1 when the result cannot be read as an integer.
    return db::to_int(conn->scalar(sql)).value_or(-1);
  }

  HttpResult backup(const std::string& token) {
    return api().post("/api/backups", Json{{"password", kBackupPassword}}, token);
  }

  HttpResult restore(const std::string& name, const std::string& token,
                     const std::string& password = kBackupPassword, bool backup_first = false) {
    // The confirm text must be exactly "恢复备份"; backup_first asks the server to back up the current
    // data before restoring.
    return api().post("/api/backups/" + name + "/restore",
                      Json{{"confirm_text", "恢复备份"},
                           {"backup_first", backup_first},
                           {"password", password}},
                      token);
  }

  // An uploaded legacy backup: a plain ZIP of the given JSON document.
  HttpResult upload_document(const std::string& document, const std::string& token,
                             const std::string& entry = "orvel_backup_x.json") {
    // A legacy upload is built the long way. A real encrypted container is written and decrypted
    // again, and the plain ZIP inside is uploaded as old.zip.
    TempDir dir;
    fs::path json = dir.path() / "doc.json";
    std::ofstream(json, std::ios::binary) << document;
    fs::path container = dir.path() / "doc.obak";
    write_backup_file(json, entry, container, kBackupPassword);
    fs::path plain = dir.path() / "doc.zip";
    backup_crypto::decrypt_backup_file(container, plain, kBackupPassword);
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The password field carries a dummy "x"; the good upload below comes back with encrypted
    // false.
    return api().upload("/api/backups/upload",
                        {{"file", bytes, "old.zip", "application/zip"}, {"password", "x", "", ""}},
                        token);
  }
};

TEST_P(BackupsApiTest, StatusAndTheSigningSecret) {
  std::string admin = api().admin_token();
  auto status = api().get("/api/security/status", api().staff_token());
  ASSERT_EQ(status.status, 200) << status.body;
  // The defaults on a fresh database: a 24-hour interval and no backup yet.
  EXPECT_EQ(status.json["backup_interval_hours"], 24);
  EXPECT_EQ(status.json["last_backup_at"], "");
  EXPECT_EQ(status.json["jwt_customized"], true);  // the first start stored a generated one
  // The administrator's status still asks for a password change.
  EXPECT_EQ(api().get("/api/security/status", admin).json["must_change_password"], true);

  struct Case {
    std::string secret;
    int status;
    std::string detail;
  };
  // "short" fails the request's own validation (422). Sixteen spaces and "abc" leave three
  // characters once trimmed, under the 16 needed. The placeholder is refused by name.
  const Case refusals[] = {
      {"short", 422, ""},
      {std::string(16, ' ') + "abc", 400, "密钥至少 16 位"},
      {"Change-Me-In-Production", 400, "请勿使用占位密钥"},
  };
  for (const auto& c : refusals) {
    auto res = api().put("/api/security/jwt", Json{{"secret", c.secret}}, admin);
    EXPECT_EQ(res.status, c.status) << c.secret;
    if (!c.detail.empty()) EXPECT_EQ(res.json["detail"], c.detail);
  }
  EXPECT_EQ(api().put("/api/security/jwt", Json{{"secret", "a-real-secret-of-this-office"}},
                      api().staff_token())
                .status,
            403);

  // A staff token taken under the old secret, to show that it stops working.
  std::string staff = api().staff_token();
  // Spaces around the secret are trimmed before it is stored.
  auto set = api().put("/api/security/jwt", Json{{"secret", " a-real-secret-of-this-office "}},
                       admin);
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.json["hint"], "新密钥已生效，已签发令牌将在过期后失效");
  EXPECT_EQ(api().facilities().get_secret(), "a-real-secret-of-this-office");
  // Tokens signed with the old secret are refused at once with 401.
  EXPECT_EQ(api().get("/api/me", staff).status, 401);

  std::string fresh = api().login("admin");
  // Rotation generates the secret itself, and the admin token taken just before it stops working
  // as well.
  auto rotated = api().post("/api/security/jwt/rotate", Json::object(), fresh);
  ASSERT_EQ(rotated.status, 200);
  EXPECT_EQ(rotated.json.size(), 1u);  // only ok: the secret is never answered
  EXPECT_EQ(api().get("/api/me", fresh).status, 401);
  EXPECT_EQ(api().facilities().get_secret().rfind("XgetjGlz@", 0), 0u);
}

// Backup, clear, restore: every row back with its id, numbering going on after the highest,
// the tokens of before refused, the backup's own secret not installed.
TEST_P(BackupsApiTest, ABackupComesBackRowForRow) {
  seed();
  std::string admin = api().admin_token();
  // The tables compared before and after; users is among them, so accounts come back too.
  const std::vector<std::string> tables = {"users", "village_groups", "households", "residents",
                                           "veterans", "houses"};
  std::map<std::string, std::vector<std::string>> before;
  for (const auto& t : tables) before[t] = table_rows(t);
  std::string secret_before = api().facilities().get_secret();

  auto made = backup(admin);
  ASSERT_EQ(made.status, 200) << made.body;
  std::string name = made.json["name"];
  // Names start with orvel_backup_, the prefix the download checks require of a name.
  EXPECT_EQ(name.rfind("orvel_backup_", 0), 0u);
  EXPECT_EQ(made.json["encrypted"], true);
  // The file on disk is the encrypted container, not a plain archive.
  EXPECT_TRUE(backup_crypto::is_encrypted_backup(backup_dir() / name));
  auto listed = api().get("/api/backups", admin);
  ASSERT_EQ(listed.json["items"].size(), 1u);
  EXPECT_EQ(listed.json["items"][0]["name"], name);
  // Making a backup records last_backup_at.
  EXPECT_NE(api().get("/api/security/status", admin).json["last_backup_at"], "");

  auto cleared = api().post("/api/security/clear-database",
                            Json{{"confirm_text", "清空数据库"}, {"backup_first", false}}, admin);
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents"), 0);
  ASSERT_EQ(api().get("/api/residents", admin).json["total"], 0);  // kept while cleared

  struct Refusal {
    std::string name, password, detail;
    int status;
  };
  // A wrong password gets the same answer as a damaged file, "备份密码错误或文件已损坏". An unknown but
  // well-formed name is 404, and a name with ".." is refused as illegal with 400 rather than
  // reported missing.
  const Refusal refusals[] = {
      {name, "wrong-password", "备份密码错误或文件已损坏", 400},
      {"orvel_backup_nothing.obak", kBackupPassword, "备份不存在", 404},
      {"orvel_backup_..secret.obak", kBackupPassword, "非法文件名", 400},
  };
  for (const auto& r : refusals) {
    auto res = restore(r.name, admin, r.password);
    EXPECT_EQ(res.status, r.status) << r.name;
    EXPECT_EQ(res.json["detail"], r.detail);
  }
  // Any confirm text other than "恢复备份" is refused with a prompt naming the four characters.
  auto unconfirmed = api().post("/api/backups/" + name + "/restore",
                                Json{{"confirm_text", "恢复"}, {"password", kBackupPassword}}, admin);
  EXPECT_EQ(unconfirmed.json["detail"], "请输入「恢复备份」四字确认");

  auto restored = restore(name, admin);
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(restored.json["msg"], "已从备份恢复，请重新登录");
  // The count of rows put back per table: 3 residents and 1 veteran, as seeded.
  EXPECT_EQ(restored.json["restored"]["residents"], 3);
  EXPECT_EQ(restored.json["restored"]["veterans"], 1);
  // Every compared table equals its state from before the backup, ids included.
  for (const auto& t : tables) EXPECT_EQ(table_rows(t), before[t]) << t;
  // The restore signs everyone out: the token from before it is refused.
  EXPECT_EQ(api().get("/api/me", admin).status, 401);
  EXPECT_EQ(api().get("/api/residents", api().login("admin")).json["total"], 3);
  // The secret after the restore differs from the one in use when the backup was made, so the
  // backup's own secret was not installed; the stored setting matches the live secret.
  EXPECT_NE(api().facilities().get_secret(), secret_before);
  {
    auto conn = api().db().scope();
    EXPECT_EQ(get_setting(*conn, "jwt_secret"), api().facilities().get_secret());
  }
  // New rows continue after the highest restored id: if that is 3, the next insert gets 4.
  int64_t highest = count("SELECT MAX(id) FROM residents");
  EXPECT_EQ(api().exec("INSERT INTO residents (name) VALUES ('新人')"), highest + 1);
  // The restored staff account logs in with the password it had when backed up, kAdminPassword
  // here.
  EXPECT_EQ(api().post("/api/login", Json{{"username", "staff"}, {"password", kAdminPassword}})
                .status,
            200);
}

// Backups are listed a page at a time, newest first, with the total: an office that backs up
// every day still reaches its oldest files.
TEST_P(BackupsApiTest, TheListPagesNewestFirst) {
  std::string admin = api().admin_token();
  fs::create_directories(backup_dir());
  auto now = fs::file_time_type::clock::now();
  for (int day = 0; day < 5; ++day) {
    // Five files named for days 1 to 5; their write times make day 5 the newest, one day old, and
    // day 1 five days old.
    fs::path file = backup_dir() / ("orvel_backup_2024010" + std::to_string(day + 1) + ".obak");
    // The content is only the eight header bytes a real backup also starts with, as the download
    // test checks.
    std::ofstream(file, std::ios::binary) << "ORVELBK1";
    fs::last_write_time(file, now - std::chrono::hours(24 * (5 - day)));
  }
  // A file without the backup prefix is left out of both the items and the total.
  std::ofstream(backup_dir() / "notes.txt") << "not a backup";
  struct Case {
    std::string query;
    std::vector<std::string> days;
  };
  // Pages are 1-based: page 3 of size 2 holds the fifth file alone and page 4 is empty. The
  // largest 64-bit page number gives an empty page, not an error.
  const Case cases[] = {
      {"", {"5", "4", "3", "2", "1"}},
      {"?page=1&page_size=2", {"5", "4"}},
      {"?page=3&page_size=2", {"1"}},
      {"?page=4&page_size=2", {}},
      {"?page=9223372036854775807&page_size=200", {}},
  };
  for (const auto& c : cases) {
    auto listed = api().get("/api/backups" + c.query, admin);
    ASSERT_EQ(listed.status, 200) << c.query;
    // The total is 5 on every page, empty pages included.
    EXPECT_EQ(listed.json["total"], 5) << c.query;
    std::vector<std::string> days;
    for (const auto& item : listed.json["items"]) {
      // The 13 characters of "orvel_backup_" and the 7 of "2024010" put the day digit at index 20.
      days.push_back(item["name"].get<std::string>().substr(20, 1));
    }
    EXPECT_EQ(days, c.days) << c.query;
  }
  // page_size may be at most 200.
  EXPECT_EQ(api().get("/api/backups?page_size=201", admin).status, 422);
}

TEST_P(BackupsApiTest, DownloadChecksTheName) {
  std::string admin = api().admin_token();
  std::string name = backup(admin).json["name"];
  auto file = api().get("/api/backups/" + name, admin);
  ASSERT_EQ(file.status, 200);
  // The file goes out as raw bytes, beginning with the container's eight-byte header.
  EXPECT_EQ(file.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(file.body.substr(0, 8), "ORVELBK1");
  // ".." or a missing orvel_backup_ prefix makes a bad name (400); a well-formed name with no file
  // is 404.
  const std::pair<std::string, int> cases[] = {
      {"orvel_backup_..x.obak", 400}, {"other.obak", 400}, {"orvel_backup_none.obak", 404}};
  for (const auto& [path, status] : cases) {
    EXPECT_EQ(api().get("/api/backups/" + path, admin).status, status) << path;
  }
  // Downloading backups is for administrators; staff get 403.
  EXPECT_EQ(api().get("/api/backups/" + name, api().staff_token()).status, 403);
}

// Two backups in the same second keep both files: the later one takes a suffix.
TEST_P(BackupsApiTest, BackupsNeverOverwriteEachOther) {
  std::string admin = api().admin_token();
  fs::create_directories(backup_dir());
  // The names the next seconds would take are taken already.
  std::vector<fs::path> taken;
  // Three seconds are covered, so whichever of them the request lands in, the plain name for it
  // already exists.
  auto now = std::chrono::system_clock::now();
  for (int s = 0; s < 3; ++s) {
    std::string text = local_text(now + std::chrono::seconds(s));
    // Builds YYYYMMDD_HHMMSS from the local time text by skipping the separators at indexes 4, 7,
    // 10, 13 and 16.
    std::string stamp = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) + "_" +
                        text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
    taken.push_back(backup_dir() / ("orvel_backup_" + stamp + ".obak"));
    std::ofstream(taken.back()) << "kept";
  }
  auto made = backup(admin);
  ASSERT_EQ(made.status, 200) << made.body;
  std::string name = made.json["name"];
  EXPECT_NE(name.find("_2.obak"), std::string::npos) << name;
  for (const auto& file : taken) {
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept") << file;
  }
}

TEST_P(BackupsApiTest, UploadsAreCheckedAndKeptOnlyWhenReadable) {
  std::string admin = api().admin_token();
  // Uploads raw bytes under a chosen file name, with the real backup password.
  auto upload = [&](const std::string& bytes, const std::string& filename) {
    return api().upload("/api/backups/upload",
                        {{"file", bytes, filename, "application/octet-stream"},
                         {"password", kBackupPassword, "", ""}},
                        admin);
  };
  // Each upload fails a different check. The extension must be .obak or .zip, and the file must
  // not be empty. An .obak must be an encrypted container, and a .zip must open; a ZIP that will
  // not open gives a detail starting "无法读取备份：".
  EXPECT_EQ(upload("x", "a.txt").json["detail"], "请上传 .obak 加密备份（或旧版 .zip）");
  EXPECT_EQ(upload("", "a.obak").json["detail"], "文件为空");
  EXPECT_EQ(upload("not a container", "a.obak").json["detail"], "不是加密备份文件");
  EXPECT_EQ(upload("not a zip", "a.zip").json["detail"].get<std::string>().rfind("无法读取备份：", 0),
            0u);

  struct Case {
    std::string document, entry, detail;
  };
  // Legacy documents refused: no .json entry in the ZIP, no tables key, and an empty tables
  // object, which is treated as missing. JSON cut off mid-array reads as unreadable.
  const Case documents[] = {
      {"{}", "data.txt", "备份包内没有 JSON 数据"},
      {"{\"exported_at\": \"2026-01-01 00:00:00\"}", "x.json", "备份格式无效：缺少 tables"},
      {"{\"tables\": {}}", "x.json", "备份格式无效：缺少 tables"},
      {"{\"tables\": {\"users\": [", "x.json", ""},
  };
  for (const auto& c : documents) {
    auto res = upload_document(c.document, admin, c.entry);
    EXPECT_EQ(res.status, 400) << c.document;
    if (c.detail.empty()) {
      EXPECT_EQ(res.json["detail"].get<std::string>().rfind("无法读取备份：", 0), 0u) << res.body;
    } else {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // Nothing unreadable stays in the folder.
  EXPECT_EQ(api().get("/api/backups", admin).json["items"].size(), 0u);

  // Two empty tables are enough: table_count counts them, exported_at is echoed, and the file is
  // kept under a name containing "_upload.zip".
  auto good = upload_document(
      R"({"exported_at": "2026-01-02 03:04:05", "tables": {"notices": [], "grids": []}})", admin);
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(good.json["exported_at"], "2026-01-02 03:04:05");
  EXPECT_EQ(good.json["table_count"], 2);
  EXPECT_EQ(good.json["encrypted"], false);
  std::string name = good.json["name"];
  EXPECT_NE(name.find("_upload.zip"), std::string::npos) << name;
  EXPECT_TRUE(fs::exists(backup_dir() / name));
}

// A restore trusts neither the file's table names nor its columns, and stops whole at the first
// row the database refuses.
TEST_P(BackupsApiTest, ARestoreIsAllOrNothingAndTrustsNothingOfTheFile) {
  seed();
  std::string admin = api().admin_token();
  auto residents_before = table_rows("residents");
  // The second resident has a null name, which the database refuses. The village group written
  // before it must then be gone as well.
  auto failing = upload_document(R"({"tables": {
      "village_groups": [{"id": 7.0, "name": "七组", "code": "7", "sort_order": 1.0}],
      "residents": [{"id": 1.0, "name": "好人"}, {"id": 2.0, "name": null}]}})",
                                 admin);
  ASSERT_EQ(failing.status, 200) << failing.body;
  // The uploaded ZIP restores with whatever password is given.
  auto refused = restore(failing.json["name"], admin, "any-password");
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_NE(refused.json["detail"].get<std::string>().find("residents"), std::string::npos);
  EXPECT_EQ(table_rows("residents"), residents_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM village_groups WHERE name='七组'"), 0);
  // A failed restore signs nobody out: the admin token still works.
  EXPECT_EQ(api().get("/api/me", admin).status, 200);

  // An empty users list, a table that is not ours and a column that is not a column.
  auto odd = upload_document(R"({"exported_at": "2026-01-01 00:00:00", "tables": {
      "users": [],
      "residents; DROP TABLE users": [{"id": 1.0}],
      "residents": [{"id": 5.0, "name": "王五", "age": 5.0, "name\"); DROP TABLE users; --": 1.0}],
      "village_groups": {"error": "read failed"},
      "houses": 3}})",
                             admin);
  ASSERT_EQ(odd.status, 200) << odd.body;
  // backup_first is true here, so the current data is saved first and its name is returned as
  // safety_backup.
  auto done = restore(odd.json["name"], admin, "any-password", true);
  ASSERT_EQ(done.status, 200) << done.body;
  // Unknown columns, "age" and the injected name, are dropped and the row is still restored. A
  // table given as an object counts -1, and one given as a number counts 0. The unknown table name
  // is listed and left alone.
  EXPECT_EQ(done.json["restored"]["residents"], 1);
  EXPECT_EQ(done.json["restored"]["village_groups"], -1);
  EXPECT_EQ(done.json["restored"]["houses"], 0);
  EXPECT_EQ(done.json["ignored_tables"], Json::array({"residents; DROP TABLE users"}));
  // The empty users list gives users_fallback 1, and the administrator can still log in with
  // kAdminPassword afterwards.
  EXPECT_EQ(done.json["users_fallback"], 1);
  EXPECT_TRUE(done.json["safety_backup"].is_string());
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE id=5 AND name='王五'"), 1);
  EXPECT_EQ(api().post("/api/login", Json{{"username", "admin"}, {"password", kAdminPassword}})
                .status,
            200);
  // The safety backup holds what was there before.
  std::string token = api().login("admin");
  // Restoring the safety backup brings back the residents from before the odd restore.
  auto back = restore(done.json["safety_backup"], token, "any-password");
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(table_rows("residents"), residents_before);
}

TEST_P(BackupsApiTest, AutomaticBackupWhenDue) {
  std::string admin = api().admin_token();
  auto set = [&](const std::string& key, const std::string& value) {
    auto conn = api().db().scope();
    set_setting(*conn, key, value);
    conn->commit();
  };
  // The extra minute keeps each case off the boundary: 1 h 1 min ago is past a one-hour interval,
  // and 25 h 1 min ago is past a 24-hour one.
  auto hours_ago = [](int hours) {
    return local_text(std::chrono::system_clock::now() - std::chrono::hours(hours) -
                      std::chrono::minutes(1));
  };
  struct Case {
    std::string last, interval;
    bool due;
  };
  // A backup is due when no time or an unreadable time is recorded; otherwise it is due once the
  // interval has passed since last_backup_at.
  const Case cases[] = {
      {"", "", true},
      {"not a time", "24", true},
      {hours_ago(1), "0", true},  // an interval of 0 counts as one hour
      {hours_ago(1), "24", false},
      {hours_ago(25), "24", true},
  };
  for (const auto& c : cases) {
    set("last_backup_at", c.last);
    set("backup_interval_hours", c.interval);
    auto res = api().post("/api/backups/auto", Json{{"password", kBackupPassword}}, admin);
    ASSERT_EQ(res.status, 200) << res.body;
    // A backup that is not due still answers 200, with skipped true; a due one also returns the
    // file name.
    EXPECT_EQ(res.json["skipped"], !c.due) << c.last << " / " << c.interval;
    if (c.due) EXPECT_TRUE(res.json.contains("name"));
  }
  // The password is trimmed before its length is checked: "  12345  " is five characters, one
  // short.
  auto short_password = api().post("/api/backups", Json{{"password", "  12345  "}}, admin);
  EXPECT_EQ(short_password.status, 400);
  EXPECT_EQ(short_password.json["detail"], "备份密码至少 6 位");
}

TEST_P(BackupsApiTest, ClearingKeepsTheAdministratorTheSecretAndBackupSettings) {
  seed();
  std::string admin = api().admin_token();
  fs::path uploads = api().facilities().config().upload_dir;
  // Files in the upload directory, one in a subfolder, to see what the clearing removes.
  fs::create_directories(uploads / "resident");
  std::ofstream(uploads / "resident" / "a.jpg") << "x";
  std::ofstream(uploads / "b.pdf") << "y";
  {
    auto conn = api().db().scope();
    // One setting the clearing should keep and one it should drop.
    set_setting(*conn, "backup_interval_hours", "12");
    set_setting(*conn, "village_name", "测试村");
    conn->commit();
  }
  std::string secret = api().facilities().get_secret();
  ASSERT_EQ(api().get("/api/residents", admin).json["total"], 3);  // a list kept from before

  // A shortened confirm text is refused with the four-character prompt.
  EXPECT_EQ(api().post("/api/security/clear-database", Json{{"confirm_text", "清空"}}, admin)
                .json["detail"],
            "请输入「清空数据库」四字确认");
  // Without backup_first a backup is still asked for, so a password under six characters is
  // refused.
  EXPECT_EQ(api().post("/api/security/clear-database",
                       Json{{"confirm_text", "清空数据库"}, {"password", "123"}}, admin)
                .json["detail"],
            "勾选备份时，请填写至少 6 位备份密码");
  // Spaces around the confirm text are trimmed, and the backup is made with the given password.
  auto res = api().post("/api/security/clear-database",
                        Json{{"confirm_text", " 清空数据库 "}, {"password", kBackupPassword}},
                        admin);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_TRUE(res.json["backup_name"].is_string());
  // users_other counts the removed accounts besides the administrator, staff and viewer, which
  // leaves one user.
  EXPECT_EQ(res.json["cleared_tables"]["residents"], 3);
  EXPECT_EQ(res.json["cleared_tables"]["users_other"], 2);
  // Both files go, the one in the subfolder too, while the subfolder itself stays.
  EXPECT_EQ(res.json["upload_files_removed"], 2);
  EXPECT_TRUE(fs::is_directory(uploads / "resident"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM households"), 0);
  {
    auto conn = api().db().scope();
    // The signing secret and backup_interval_hours survive the clearing; village_name does not.
    EXPECT_EQ(get_setting(*conn, "jwt_secret"), secret);
    EXPECT_EQ(get_setting(*conn, "backup_interval_hours"), "12");
    EXPECT_FALSE(get_setting(*conn, "village_name").has_value());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='clear_database'"), 1);
  // Clearing does not sign the administrator out.
  EXPECT_EQ(api().get("/api/me", admin).status, 200);
  // Lists read again: nothing kept from before the clearing.
  EXPECT_EQ(api().get("/api/residents", admin).json["total"], 0);
  // Ids restart: the first household after the clearing gets id 1.
  EXPECT_EQ(api().exec("INSERT INTO households (household_no, head_name, remark) VALUES ('N', "
                       "'n', '')"),
            1);
}

TEST_P(BackupsApiTest, OfflineSnapshotMasksForViewersAndIsLogged) {
  seed();
  auto viewer = api().get("/api/sync/offline", api().viewer_token());
  ASSERT_EQ(viewer.status, 200) << viewer.body;
  ASSERT_EQ(viewer.json["residents"].size(), 3u);
  std::set<std::string> cards;
  for (const auto& r : viewer.json["residents"]) cards.insert(json_text(r["id_card"]));
  // Viewers get id cards masked down to the first four and last four of the 18 characters.
  EXPECT_TRUE(cards.count("1101**********1234"));
  EXPECT_EQ(viewer.json["specials"]["veterans"][0]["id_card"], "1101**********1234");
  // The snapshot's policy tells a viewer that export is not allowed.
  EXPECT_EQ(viewer.json["policy"]["export"], false);
  // Ids are written as floating-point numbers, as in backup documents: a one-digit id such as 1
  // dumps as "1.0", with the dot at index 1.
  EXPECT_EQ(viewer.json["residents"][0]["id"].dump().find('.'), 1u);  // numbers as in backups
  auto staff = api().get("/api/sync/offline", api().staff_token());
  // Staff see the card in full.
  EXPECT_EQ(staff.json["specials"]["veterans"][0]["id_card"], "110101199001011234");
  // Each of the two snapshots is logged as an export with target type offline.
  EXPECT_EQ(count("SELECT COUNT(*) FROM op_logs WHERE action='export' AND "
                  "target_type='offline'"),
            2);
}

// A writer adds households with their residents while backups are taken: no backup holds a
// resident whose household it lacks.
TEST_P(BackupsApiTest, ABackupIsOneMomentOfTheData) {
  std::string admin = api().admin_token();
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    // The writer uses its own connection and commits each household together with its resident, so
    // no commit holds a resident without its household.
    auto conn = api().db().connect();
    for (int i = 0; !stop; ++i) {
      auto h = conn->execute(
          "INSERT INTO households (household_no, head_name, remark) VALUES (%s, 'w', '')",
          {"W" + std::to_string(i)});
      conn->execute("INSERT INTO residents (household_id, name) VALUES (%s, 'w')",
                    {*h.lastrowid});
      conn->commit();
      ++written;
    }
  });
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    auto res = backup(admin);
    ASSERT_EQ(res.status, 200) << res.body;
    names.push_back(res.json["name"]);
  }
  stop = true;
  writer.join();
  // At least one pair was committed before the writer stopped.
  EXPECT_GT(written.load(), 0);
  for (const auto& name : names) {
    TempDir work;
    // Each backup is decrypted into a temporary folder, and its document is streamed row by row
    // with the table it belongs to.
    auto doc = open_backup_document(backup_archive(backup_dir() / name, kBackupPassword, work.path()));
    std::set<int64_t> households, homes;
    read_backup_document(doc->stream(), [&](const std::string& table, Json&& row) {
      // Numbers come back as doubles, hence get<double>() and the cast.
      if (table == "households") households.insert(static_cast<int64_t>(row["id"].get<double>()));
      if (table == "residents" && row["household_id"].is_number()) {
        homes.insert(static_cast<int64_t>(row["household_id"].get<double>()));
      }
    });
    // A resident whose household is missing from the same backup would mean the backup mixed two
    // moments of the data.
    for (int64_t home : homes) EXPECT_TRUE(households.count(home)) << name << ": " << home;
  }
}

ORVEL_API_TEST_SUITE(BackupsApiTest);

}  // namespace
}  // namespace orvel::testing
