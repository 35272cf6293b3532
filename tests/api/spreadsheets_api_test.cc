// The register's workbooks in both database modes: exports read back by openpyxl (a reader that
// is not ours) with their title, labels, masking by role, watermark and info sheet; the import
// template; imports recognising headers in labels or keys, reading dates in the forms people
// type, leaving nothing of a failed row, and refusing files that are no workbook; and the round
// trip of a village through export, clearing and import.

#include <gtest/gtest.h>

#include <tuple>

#include "features/register/export_columns.h"
#include "read_workbook.h"
#include "storage/xlsx_writer.h"
#include "support/api_fixture.h"
#include "support/zip_parts.h"

namespace orvel::testing {
namespace {

// A workbook of rows of text, as a clerk's spreadsheet program would save it.
std::string workbook(const std::vector<std::vector<std::string>>& rows) {
  XlsxBook book;
  book.add_sheet("Sheet1");
  // Row indices start at 0, so rows[0] becomes the sheet's first row, and the import reads it as
  // the header row.
  for (size_t i = 0; i < rows.size(); ++i) book.write_row(static_cast<int>(i), rows[i]);
  return book.finish();
}

// Two groups, two households, their residents (one with numbers), a veteran.
class SpreadsheetsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // When the base setup skipped the test, stop here so that no rows are inserted into a database
    // the test won't use.
    if (IsSkipped()) return;
    // exec returns the new row's id, which the next inserts use as the group and household keys.
    int64_t east = api().exec("INSERT INTO village_groups (name, sort_order) VALUES ('东组', 1)");
    int64_t west = api().exec("INSERT INTO village_groups (name, sort_order) VALUES ('西组', 2)");
    int64_t a = api().exec(
        "INSERT INTO households (household_no, head_name, group_id) VALUES ('E-1', '赵大', %s)",
        {east});
    int64_t b = api().exec(
        "INSERT INTO households (household_no, head_name, group_id) VALUES ('W-1', '钱大', %s)",
        {west});
    // The head's id is kept so that tests can attach veteran or party-member rows to this same
    // resident.
    head_ = api().exec(
        "INSERT INTO residents (household_id, name, relation, gender, id_card, phone, birth_date) "
        "VALUES (%s, '赵大', '户主', '男', '110101196003070013', '13812345678', '1960-03-07')",
        {a});
    // A name starting with '=' checks that exports write it as a text cell, and that imports bring
    // it back unchanged.
    api().exec(
        "INSERT INTO residents (household_id, name, relation, gender, birth_date) "
        "VALUES (%s, '=1+1', '子', '男', '1990-01-01')",
        {a});
    // The third resident has no birth date, id card or phone. Tests that expect "3 records" or
    // seven export rows depend on there being exactly these three residents.
    api().exec(
        "INSERT INTO residents (household_id, name, relation, gender) VALUES (%s, '钱大', '户主', "
        "'女')",
        {b});
    api().exec("INSERT INTO veterans (resident_id, name) VALUES (%s, '赵大')", {head_});
  }

  HttpResult import(const std::string& kind, const std::string& bytes,
                    const std::string& name = "book.xlsx") {
    // The file goes up as the multipart field "file", always with the staff token. The
    // viewer-permission check therefore calls upload directly instead.
    return api().upload("/api/import/" + kind, {{"file", bytes, name, ""}}, api().staff_token());
  }
  int64_t count(const std::string& sql) {
    auto conn = api().db().scope();
    // A result that isn't an integer yields -1, so a failed count can never pass an expected 0.
    return db::to_int(conn->scalar(sql)).value_or(-1);
  }

  int64_t head_ = 0;
};

// The export is parsed by read_back rather than by the project's own reader, so the workbook is
// checked as outside software sees it.
TEST_P(SpreadsheetsApiTest, ExportsReadBackByAnotherReader) {
  auto res = api().get("/api/export/residents", api().admin_token());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_NE(res.header("Content-Disposition").find("residents.xlsx"), std::string::npos);
  Json book = read_back(res.body);
  ASSERT_TRUE(book.is_object()) << "openpyxl could not read the export";
  ASSERT_EQ(book["sheets"].size(), 2u);
  const Json& sheet = book["sheets"][0];
  EXPECT_EQ(sheet["title"], "residents");
  const Json& rows = sheet["rows"];
  std::string title = rows[0][0].get<std::string>();
  EXPECT_EQ(title.rfind("乡簿系统导出 · 操作人：系统管理员 · 时间：", 0), 0u) << title;
  EXPECT_NE(title.find(" · 模块：residents · 年龄按足月"), std::string::npos) << title;
  // The title cell is merged across A1:U1. U is the 21st column, which matches the 21 labels in
  // row 1.
  EXPECT_EQ(sheet["merged"][0], "A1:U1");
  EXPECT_EQ(texts(rows[1])[3], "姓名");
  EXPECT_EQ(texts(rows[1]).size(), 21u);
  // Three data rows sit between two leading rows and two trailing rows. Adding a resident in SetUp
  // changes this count and the indexes of the blank and watermark rows.
  ASSERT_EQ(rows.size(), 7u);  // title, labels, 3 residents, blank, watermark
  EXPECT_EQ(texts(rows[2])[3], "赵大");
  EXPECT_EQ(texts(rows[2])[6], "110101196003070013");
  // A name that looks like a formula is text, never a formula.
  EXPECT_EQ(texts(rows[3])[3], "=1+1");
  // The cell type of row 3, column 3 must be "s" (string). This is what keeps '=1+1' from being
  // evaluated.
  EXPECT_EQ(sheet["types"][3][3], "s");
  EXPECT_TRUE(texts(rows[5]).empty());
  EXPECT_EQ(texts(rows[6])[0].rfind("【水印】导出人 系统管理员 / ", 0), 0u);
  const Json& info = book["sheets"][1];
  EXPECT_EQ(info["title"], "导出信息");
  // Info-sheet row 5 holds the record count, which must agree with the three residents.
  EXPECT_EQ(texts(info["rows"][5]), (std::vector<std::string>{"记录数", "3"}));
  EXPECT_EQ(texts(info["rows"][6]), (std::vector<std::string>{"年龄算法", "足月（满周岁）"}));

  // A viewer gets the numbers masked, as in the list.
  res = api().get("/api/export/residents?q=赵大", api().viewer_token());
  ASSERT_EQ(res.status, 200);
  std::string number = texts(read_back(res.body)["sheets"][0]["rows"][2])[6];
  EXPECT_NE(number, "110101196003070013");
  EXPECT_NE(number.find('*'), std::string::npos) << number;

  res = api().get("/api/export/residents?age_min=60&age_mode=year", api().admin_token());
  title = read_back(res.body)["sheets"][0]["rows"][0][0].get<std::string>();
  // With only age_min=60 and year mode, the title shows the open upper bound as "*" and names the
  // year-based age mode.
  EXPECT_NE(title.find(" · 年龄按年份 · 年龄60~*"), std::string::npos) << title;

  // Each of the other kinds exports for staff, and its sheet is titled with its kind key.
  for (const char* kind : {"houses", "households", "veterans", "dibao_households"}) {
    res = api().get(std::string("/api/export/") + kind, api().staff_token());
    EXPECT_EQ(res.status, 200) << kind;
    EXPECT_EQ(read_back(res.body)["sheets"][0]["title"], kind);
  }
  EXPECT_EQ(api().get("/api/export/users", api().staff_token()).json["detail"], "不支持导出该模块");
}

// The export of the residents is written from their rows, not from the list's answer: each cell
// must still be what the list shows under its column (tags, age, masking by role, the default
// life status, empty group fields).
TEST_P(SpreadsheetsApiTest, AResidentExportHoldsWhatTheListShows) {
  // The party-member tag and two residents without a household are added, bringing the list to 5
  // residents. One is dead with a death date; one has an empty life status.
  api().exec("INSERT INTO party_members (resident_id, name) VALUES (%s, '赵大')", {head_});
  api().exec(
      "INSERT INTO residents (name, gender, life_status, death_date, phone) "
      "VALUES ('孙故', '男', '去世', '2020-05-01', '13900001111')");
  api().exec("INSERT INTO residents (name, gender, life_status) VALUES ('周空', '女', '')");
  std::vector<std::string> keys;
  // Expected cells follow the export kind's column keys in order, so a reordered column list fails
  // here rather than silently.
  for (const auto& column : find_export_kind("residents")->columns) keys.push_back(column.key);
  // Both an admin and a viewer are checked, so masking must agree between the list and the export
  // for each role.
  for (const auto& token : {api().admin_token(), api().viewer_token()}) {
    // The list is queried with page_size=5000 so that all residents fit on one page, and with
    // life_status=全部 so that the dead are included as the export includes them.
    auto list = api().get("/api/residents?life_status=全部&page_size=5000", token);
    ASSERT_EQ(list.status, 200) << list.body;
    auto res = api().get("/api/export/residents?life_status=全部", token);
    ASSERT_EQ(res.status, 200) << res.body;
    Json book = read_back(res.body);
    const Json& rows = book["sheets"][0]["rows"];
    const Json& items = list.json["items"];
    ASSERT_EQ(items.size(), 5u);
    ASSERT_EQ(rows.size(), items.size() + 4);  // title, labels, rows, blank, watermark
    for (size_t i = 0; i < items.size(); ++i) {
      std::vector<std::string> expected;
      for (const auto& key : keys) {
        auto value = items[i].find(key);
        // A key the list item lacks is expected as an empty cell.
        expected.push_back(value == items[i].end() ? "" : json_text(*value));
      }
      while (!expected.empty() && expected.back().empty()) expected.pop_back();
      EXPECT_EQ(texts(rows[i + 2]), expected) << "row " << i;
    }
  }
}

TEST_P(SpreadsheetsApiTest, TemplatesHoldLabelsThenKeys) {
  // Even a viewer may download a template.
  auto res = api().get("/api/import/template/households", api().viewer_token());
  ASSERT_EQ(res.status, 200);
  Json book = read_back(res.body);
  const Json& rows = book["sheets"][0]["rows"];
  // Row 0 holds the labels and row 1 holds the field keys. The import recognises either row as a
  // header.
  EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"村民小组", "户号", "户主", "户主耕地面积",
                                                      "房屋ID", "实际住址", "备注"}));
  EXPECT_EQ(texts(rows[1]),
            (std::vector<std::string>{"group_name", "household_no", "head_name", "land_area",
                                      "house_id", "actual_address", "remark"}));
  // Only house, household and resident templates exist; veterans are refused by detail text.
  EXPECT_EQ(api().get("/api/import/template/veterans", api().staff_token()).json["detail"],
            "仅支持房屋/户籍户/居民模板");
}

TEST_P(SpreadsheetsApiTest, ImportsRecogniseHeadersAndReadDates) {
  struct Case {
    std::string what;
    std::vector<std::vector<std::string>> rows;
    int created;
    std::vector<std::string> errors;
  };
  // Error messages count sheet rows from 1, header included. In the third case the key row is
  // taken as a second header, so the nameless row {"", "1990-01-04"} is row 4.
  const Case cases[] = {
      {"Chinese labels",
       {{"姓名", "出生日期", "在世状态", "性别"}, {"孙一", "1990.1.1", "已故", "男"}},
       1,
       {}},
      {"English keys, other columns ignored",
       {{"name", "birth_date", "whatever"}, {"孙二", "1990/1/2", "x"}},
       1,
       {}},
      {"template with its key row",
       {{"姓名", "出生日期"}, {"name", "birth_date"}, {"孙三", "1990年1月3日"}, {"", "1990-01-04"}},
       1,
       {"第4行缺少姓名"}},
      {"dates with a time, and dates that are none",
       {{"姓名", "出生日期", "去世日期"},
        {"孙四", "1990-01-05 00:00:00", ""},
        {"孙五", "不详", ""},
        {"孙六", "", "2024.2.30"}},
       1,
       {"第3行出生日期无效：不详", "第4行去世日期无效：2024.2.30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = import("residents", workbook(c.rows));
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json["created"], c.created);
    EXPECT_EQ(res.json["errors"].get<std::vector<std::string>>(), c.errors);
  }
  auto conn = api().db().scope();
  auto row =
      conn->query_one("SELECT birth_date, life_status, gender FROM residents WHERE name='孙一'");
  // Only the first 10 characters are compared, so a time part in the stored text doesn't matter.
  // 已故 must be stored as 去世.
  EXPECT_EQ(row->text("birth_date").substr(0, 10), "1990-01-01");
  EXPECT_EQ(row->text("life_status"), "去世");
  EXPECT_EQ(row->text("gender"), "男");
  EXPECT_EQ(
      conn->query_one("SELECT birth_date FROM residents WHERE name='孙四'")->text("birth_date"),
      "1990-01-05");
  // A row with no gender column gets 未知.
  EXPECT_EQ(conn->query_one("SELECT gender, life_status FROM residents WHERE name='孙二'")
                ->text("gender"),
            "未知");
}

// The words people write for the life status and the gender.
TEST_P(SpreadsheetsApiTest, ImportsReadStatusAndGenderWords) {
  // Each case lists the name, the written status, the written gender, and the expected
  // "status|gender" as stored. An empty status means 在世. Words not recognised, such as M or 女性,
  // give 未知 for gender. A status like 病逝 counts as dead.
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"甲", "健在", "女", "在世|女"},     {"乙", "已故", "男", "去世|男"},
      {"丙", "亡", "M", "去世|未知"},      {"丁", "", "", "在世|未知"},
      {"戊", "去世", "未知", "去世|未知"}, {"己", "病逝", "女性", "去世|未知"},
  };
  std::vector<std::vector<std::string>> rows = {{"姓名", "在世状态", "性别"}};
  for (const auto& [name, status, gender, expected] : cases) rows.push_back({name, status, gender});
  // All six rows are created; unknown words change values but never reject a row.
  ASSERT_EQ(import("residents", workbook(rows)).json["created"], 6);
  auto conn = api().db().scope();
  for (const auto& [name, status, gender, expected] : cases) {
    auto row = conn->query_one("SELECT life_status, gender FROM residents WHERE name=%s",
                               {std::string(name)});
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(row->text("life_status") + "|" + row->text("gender"), expected) << name;
  }
}

TEST_P(SpreadsheetsApiTest, BadFilesAreRefusedAsAWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "无法读取 Excel 文件"},
      {"not a workbook at all", "无法读取 Excel 文件"},
      {workbook({{"姓名"}}), "表格无数据"},
      {workbook({{"甲", "乙"}, {"1", "2"}}), "表头无法识别，请先下载模板"},
  };
  // Each of these is refused with 400 before any row is created: an empty body, bytes that aren't
  // a zip, a sheet with only a header, and headers matching no label or key.
  for (const auto& [bytes, detail] : cases) {
    auto res = import("residents", bytes);
    EXPECT_EQ(res.status, 400) << detail;
    EXPECT_EQ(res.json["detail"], detail);
  }
  EXPECT_EQ(import("veterans", workbook({{"姓名"}, {"x"}})).json["detail"],
            "仅支持导入房屋/户籍户/居民");
  // The body "x" would be an unreadable file, so the 403 shows that the role check comes before
  // the file is read.
  auto viewer =
      api().upload("/api/import/residents", {{"file", "x", "a.xlsx", ""}}, api().viewer_token());
  EXPECT_EQ(viewer.status, 403);
}

// Rows are imported while the sheet is read: a sheet found broken after more than a batch of
// rows fails the request, and none of its rows stays.
TEST_P(SpreadsheetsApiTest, AFileBrokenLateLeavesNoRowBehind) {
  std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>姓名</t></is></c></row>)";
  // Rows 2..1200 give 1199 residents, more than one import batch, so some rows have already been
  // written when the fault is reached.
  for (int r = 2; r <= 1200; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>迟" + n +
            "</t></is></c></row>";
  }
  // Row 1201 holds a cell addressed A1200, whose row doesn't match. This is the late fault the
  // reader must reject.
  rows += R"(<row r="1201"><c r="A1200"><v>1</v></c></row>)";
  // A minimal package: the workbook, its relationship to sheet1, and the sheet itself, with no
  // styles or shared strings.
  std::string bytes = zip_of(
      {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
  auto res = import("residents", bytes);
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.json["detail"], "Excel 文件已损坏：单元格位置无效");
  // None of the 1199 earlier rows may remain after the failed request.
  EXPECT_EQ(count("SELECT COUNT(*) FROM residents WHERE name LIKE '迟%'"), 0);
}

// A row that fails after making its group and household leaves neither behind; the rows
// around it are imported, and a new household number serves every row that names it.
TEST_P(SpreadsheetsApiTest, AFailedRowLeavesNothingOfItself) {
  // Each backend gets its own trigger syntax for refusing an insert of 坏行, so that row fails after
  // its group and household were made.
  if (GetParam() == Backend::kSqlite) {
    api().exec(
        "CREATE TRIGGER refuse_row BEFORE INSERT ON residents WHEN NEW.name = '坏行' "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  } else {
    api().exec(
        "CREATE TRIGGER refuse_row BEFORE INSERT ON residents FOR EACH ROW BEGIN IF NEW.name = "
        "'坏行' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'; END IF; END");
  }
  auto res = import("residents", workbook({{"姓名", "户号", "村民小组", "与户主关系"},
                                           {"周大", "N-1", "北组", "户主"},
                                           {"坏行", "N-2", "南组", "户主"},
                                           {"周二", "N-1", "北组", "子"},
                                           {"", "N-3", "", ""}}));
  // The trigger is dropped before any ASSERT can return early.
  api().exec("DROP TRIGGER refuse_row");
  ASSERT_EQ(res.status, 200) << res.body;
  // 周大 and 周二 are created. The skipped rows are row 3, which failed, and row 5, which has no name.
  EXPECT_EQ(res.json["created"], 2);
  // Each row is told once, in the sheet's order, though its rows were tried twice.
  EXPECT_EQ(res.json["skipped"], 2);
  ASSERT_EQ(res.json["errors"].size(), 2u);
  EXPECT_EQ(res.json["errors"][0].get<std::string>().rfind("第3行失败：", 0), 0u);
  EXPECT_EQ(res.json["errors"][1], "第5行缺少姓名");
  // The group 南组 and household N-2, made only for the failed row, must both be gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM village_groups WHERE name='南组'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM households WHERE household_no='N-2'"), 0);
  // N-1 is made once by 周大's row and then reused by 周二's row, so both share one household.
  EXPECT_EQ(count("SELECT COUNT(*) FROM households WHERE household_no='N-1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT household_id) FROM residents WHERE name IN ('周大', "
                  "'周二')"),
            1);
}

TEST_P(SpreadsheetsApiTest, AVillageComesBackThroughExportAndImport) {
  auto exported = api().get("/api/export/residents", api().admin_token());
  ASSERT_EQ(exported.status, 200);
  {
    auto conn = api().db().scope();
    // Tables are cleared from children to parents so that no reference blocks a delete.
    for (const char* table : {"veterans", "residents", "households", "village_groups"}) {
      conn->execute(std::string("DELETE FROM ") + table);
    }
  }
  auto res = import("residents", exported.body);
  ASSERT_EQ(res.status, 200) << res.body;
  // Of the export's rows, only the three residents are created. The title, label, blank and
  // watermark rows neither create residents nor count as skipped.
  EXPECT_EQ(res.json["created"], 3) << res.body;
  EXPECT_EQ(res.json["skipped"], 0) << res.body;
  auto conn = api().db().scope();
  auto people = conn->query(
      "SELECT r.name, r.relation, r.id_card, r.birth_date, h.household_no, g.name AS group_name "
      "FROM residents r JOIN households h ON h.id=r.household_id "
      "JOIN village_groups g ON g.id=h.group_id ORDER BY r.name");
  ASSERT_EQ(people.size(), 3u);
  // The formula-like name returns as text, still in household E-1 with its birth date.
  EXPECT_EQ(people[0].text("name"), "=1+1");
  EXPECT_EQ(people[0].text("household_no"), "E-1");
  EXPECT_EQ(people[0].text("birth_date").substr(0, 10), "1990-01-01");
  EXPECT_EQ(people[1].text("name"), "赵大");
  EXPECT_EQ(people[1].text("id_card"), "110101196003070013");
  EXPECT_EQ(people[1].text("group_name"), "东组");
  EXPECT_EQ(people[2].text("household_no"), "W-1");
  EXPECT_EQ(people[2].text("group_name"), "西组");
  // Households and groups are recreated from the sheet's text, once each, not once per resident.
  EXPECT_EQ(count("SELECT COUNT(*) FROM households"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM village_groups"), 2);
}

// Instantiates the parameterized tests; GetParam() gives the Backend each run uses.
ORVEL_API_TEST_SUITE(SpreadsheetsApiTest);

}  // namespace
}  // namespace orvel::testing
