// Residents: the register list and its filters in both database modes, the record, editing
// with its checks, history and register synchronisation, soft deletion, and the dossier.

#include <gtest/gtest.h>

#include <functional>

#include "base/clock.h"
#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// A small village: two groups, three households, residents of every kind the filters tell
// apart. Birth dates are relative to today so the age cases stay true every day.
class ResidentsApiTest : public ApiTest {
 protected:
  // Returns early when the base fixture skipped the test, so no rows are inserted. Otherwise it
  // captures today once, so every relative birth date and the expectations built from it use the
  // same day, and it inserts all rows through one scoped connection.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    today_ = today_local();
    auto conn = api().db().scope();
    auto insert = [&](const std::string& sql, const db::Params& args) {
      return conn->execute(sql, args).lastrowid.value();
    };
    // Both groups have sort_order 1 and 2组 is inserted first, so only the name tie-break puts 1组,
    // and with it household B, ahead of household A in the list.
    int64_t g2 = insert("INSERT INTO village_groups (name, sort_order) VALUES ('2组', 1)", {});
    int64_t g1 = insert("INSERT INTO village_groups (name, sort_order) VALUES ('1组', 1)", {});
    // The only house. Its building '3栋' and its address are what building=3 and q=幸福 reach,
    // through household A.
    int64_t house = insert(
        "INSERT INTO houses (building, room_no, address) VALUES ('3栋', '301', '幸福路8号')", {});
    hh_a_ = insert(
        "INSERT INTO households (household_no, head_name, group_id, house_id) VALUES ('A01', "
        "'张大', %s, %s)",
        {g2, house});
    hh_b_ = insert(
        "INSERT INTO households (household_no, head_name, group_id) VALUES ('B01', '李二', %s)",
        {g1});
    // Household C has no group. Its members and loner_ are therefore the ungrouped rows at the
    // list's end, and group_id=none selects them.
    hh_c_ = insert("INSERT INTO households (household_no, head_name) VALUES ('C01', '王三')", {});
    // Builds one resident. An empty birth becomes NULL rather than an empty string, so age falls
    // back to the number or stays unknown. Every resident gets the same phone, so masking can be
    // checked on any row.
    auto resident = [&](std::optional<int64_t> hh, const std::string& name,
                        const std::string& relation, const std::string& id_card,
                        const std::string& birth, const std::string& gender,
                        const std::string& life = "在世") {
      return insert(
          "INSERT INTO residents (household_id, name, relation, id_card, birth_date, gender, "
          "life_status, phone) "
          "VALUES (%s, %s, %s, %s, %s, %s, %s, '13812345678')",
          {hh ? db::Value(*hh) : db::Value(), name, relation, id_card,
           birth.empty() ? db::Value() : db::Value(birth), gender, life});
    };
    // Household A: the son is added before the head; the head must still come first.
    son_ = resident(hh_a_, "张小", "子", "", years_ago(10), "男");
    head_a_ = resident(hh_a_, "张大", "户主", "", years_ago(60), "男");
    // Born on 31 December sixty years ago: 60 by year mode on every day, but 60 in full years only
    // when today is 31 December. The Filters test builds its expectation from this.
    year_end_ = resident(hh_a_, "张老", "父亲", "", december_31(60), "男");
    // A name holding %, _, a quote and a backslash checks that search matches them literally. It
    // has no birth date, so no age filter selects it.
    odd_ = resident(hh_a_, "100%_'\\张", "其他", "", "", "女");
    head_b_ = resident(hh_b_, "李二", "户主", "", years_ago(40), "女");
    // The 15-digit form carries "19" + two year digits: born on 1 January 70 years ago.
    int yy = (today_.year - 70) % 100;
    // yy below 10 gets a leading zero, so the number stays 15 characters: 6, then 2 year digits,
    // then 7.
    std::string fifteen =
        "430102" + std::string(yy < 10 ? "0" : "") + std::to_string(yy) + "0101123";
    // fifteen_ has no birth date, so its age of 70 and its place in the 65-75 band come only from
    // the number.
    fifteen_ = resident(hh_b_, "李老", "母亲", fifteen, "", "女");
    head_c_ = resident(hh_c_, "王三", "户主", "", years_ago(30), "男");
    loner_ = resident(std::nullopt, "无户", "", "", "", "未知");
    // Deceased and without a household, so the default list, which shows only the living, leaves
    // it out, even though its relation is 户主.
    dead_ = resident(std::nullopt, "已故", "户主", "", years_ago(90), "男", "去世");
    // last_household_id ties the deceased to household C; the dossier of C lists it under
    // deceased_members and member_ids. The death date is what death_from and death_to select on.
    conn->execute("UPDATE residents SET death_date='2024-05-01', last_household_id=%s WHERE id=%s",
                  {hh_c_, dead_});
    binned_ = resident(hh_c_, "回收", "子", "", "", "男");
    // Soft-deleted: absent from every list and from the total of 8, yet its record still opens.
    conn->execute("UPDATE residents SET deleted_at='2024-01-01 00:00:00' WHERE id=%s", {binned_});
    // Register rows: head_a_ is a veteran and a party member, and fifteen_ is disabled. They drive
    // special_tags and the special= filters.
    conn->execute("INSERT INTO veterans (resident_id, name) VALUES (%s, '张大')", {head_a_});
    conn->execute("INSERT INTO party_members (resident_id, name) VALUES (%s, '张大')", {head_a_});
    conn->execute("INSERT INTO disabled_persons (resident_id, name) VALUES (%s, '李老')",
                  {fifteen_});
  }

  // The same month and day, the given number of years back. 29 February becomes the 28th because
  // the earlier year may not be a leap year, so such a person has still turned the full age by
  // today.
  std::string years_ago(int years) {
    Date d{today_.year - years, today_.month, today_.day};
    if (d.month == 2 && d.day == 29) d.day = 28;
    return format_date(d);
  }
  std::string december_31(int years) { return format_date({today_.year - years, 12, 31}); }

  // Uses the staff token unless another is given. It asserts that the stated total equals the
  // number of items returned, so each query passed here must fit on one page.
  std::vector<int64_t> list(const std::string& query, const std::string& token = "") {
    auto res = api().get("/api/residents?" + query, token.empty() ? api().staff_token() : token);
    EXPECT_EQ(res.status, 200) << query << " " << res.body;
    std::vector<int64_t> ids;
    for (const auto& item : res.json["items"]) ids.push_back(item["id"].get<int64_t>());
    EXPECT_EQ(res.json["total"].get<int64_t>(), static_cast<int64_t>(ids.size())) << query;
    return ids;
  }

  Date today_;
  int64_t hh_a_ = 0, hh_b_ = 0, hh_c_ = 0;
  int64_t son_ = 0, head_a_ = 0, year_end_ = 0, odd_ = 0, head_b_ = 0, fifteen_ = 0, head_c_ = 0,
          loner_ = 0, dead_ = 0, binned_ = 0;
};

// Household B (1组) comes first, then A (2组) with its head ahead of the earlier-inserted son, then
// the ungrouped. loner_, with no household number, precedes household C.
TEST_P(ResidentsApiTest, OrderKeepsHouseholdsTogetherHeadFirst) {
  // Groups by sort order then name (1组 before 2组), ungrouped after, head first in each.
  EXPECT_EQ(list(""), (std::vector<int64_t>{head_b_, fifteen_, head_a_, son_, year_end_, odd_,
                                            loner_, head_c_}));
}

// The list's ids are kept between requests; every kind of write that changes the order, the
// filter or the membership must show in the very next list.
TEST_P(ResidentsApiTest, KeptListFollowsEveryWrite) {
  // Captures the statement and arguments by value, because the returned write runs later, inside
  // the loop, on its own scoped connection.
  auto sql = [&](std::string statement, const db::Params& args = {}) {
    return [this, statement, args] { api().db().scope()->execute(statement, args); };
  };
  struct Case {
    std::string label, query;
    std::function<void()> write;
    std::vector<int64_t> ids;
  };
  // Cases run in turn on the same data, so each expectation includes the earlier writes. For
  // example, once 2组 has sort_order 0 household A leads; then B leaves 1组 and joins the ungrouped,
  // which sort as loner_, B01's members, C01.
  const std::vector<Case> cases = {
      {"group order",
       "",
       sql("UPDATE village_groups SET sort_order = 0 WHERE name = '2组'"),
       {head_a_, son_, year_end_, odd_, head_b_, fifteen_, loner_, head_c_}},
      {"household leaves its group",
       "",
       sql("UPDATE households SET group_id = NULL WHERE id = %s", {hh_b_}),
       {head_a_, son_, year_end_, odd_, loner_, head_b_, fifteen_, head_c_}},
      {"register row",
       "special=veteran",
       sql("INSERT INTO veterans (resident_id, name) VALUES (%s, '李二')", {head_b_}),
       {head_a_, head_b_}},
      {"house address",
       "q=" + url_encode("幸福"),
       sql("UPDATE houses SET address = '光明路1号'"),
       {}},
      {"soft delete through the API",
       "relation=" + url_encode("户主"),
       [&] { api().del("/api/residents/" + std::to_string(head_c_), api().staff_token()); },
       {head_a_, head_b_}},
  };
  // Reading the list first makes it keep these ids, so the next read proves that the write
  // replaced them.
  for (const auto& c : cases) {
    list(c.query);  // kept now
    c.write();
    EXPECT_EQ(list(c.query), c.ids) << c.label;
  }
}

// Compares sorted ids, so these cases check only which residents a filter selects, not their
// order.
TEST_P(ResidentsApiTest, Filters) {
  // Born on 31 December 60 years ago: 60 in year mode, and in full years only from that day.
  std::vector<int64_t> full_sixty = {head_a_, fifteen_};
  if (today_.month == 12 && today_.day == 31) full_sixty.push_back(year_end_);
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
  };
  // Unknown values such as gender=other, group_id=abc and age_min=abc act as no filter and return
  // all eight living residents. q=2组 matches through the group name. The malformed death_to still
  // leaves dead_ listed.
  const std::vector<Case> cases = {
      {"life_status=" + url_encode("去世"), {dead_}},
      {"life_status=" + url_encode("全部") + "&q=" + url_encode("已故"), {dead_}},
      {"life_status=all&gender=" + url_encode("女"), {head_b_, fifteen_, odd_}},
      // Blanks only mean no filter; an empty value means the living, as no value does.
      {"life_status=%20%20&q=" + url_encode("已故"), {dead_}},
      {"life_status=&q=" + url_encode("已故"), {}},
      {"gender=other", {head_b_, fifteen_, head_a_, son_, year_end_, odd_, loner_, head_c_}},
      {"q=" + url_encode("幸福"), {head_a_, son_, year_end_, odd_}},
      {"q=" + url_encode("2组"), {head_a_, son_, year_end_, odd_}},
      {"q=" + url_encode("王三"), {head_c_}},
      {"q=" + url_encode("100%"), {odd_}},
      {"q=" + url_encode("%"), {odd_}},
      {"q=" + url_encode("_'\\"), {odd_}},
      {"q=" + url_encode("' OR 1=1 --"), {}},
      {"building=3", {head_a_, son_, year_end_, odd_}},
      {"relation=" + url_encode("户"), {head_b_, head_a_, head_c_}},
      {"group_id=none", {loner_, head_c_}},
      {"group_id=abc", {head_b_, fifteen_, head_a_, son_, year_end_, odd_, loner_, head_c_}},
      {"special=veteran", {head_a_}},
      {"special=disabled", {fifteen_}},
      {"special=party&gender=" + url_encode("女"), {}},
      {"age_min=60&age_mode=full", full_sixty},
      {"age_min=60&age_mode=year", {fifteen_, head_a_, year_end_}},
      {"age_min=60&age_mode=" + url_encode("按年"), {fifteen_, head_a_, year_end_}},
      {"age_min=65", {fifteen_}},
      {"age_max=10", {son_}},
      {"age_min=abc", {head_b_, fifteen_, head_a_, son_, year_end_, odd_, loner_, head_c_}},
      {"age_min=30&age_max=40&group_id=none", {head_c_}},
      {"life_status=all&death_from=2024-01-01&death_to=2024-12-31xx", {dead_}},
      {"life_status=all&death_from=2025-01-01", {}},
  };
  for (const auto& c : cases) {
    auto ids = list(c.query);
    std::sort(ids.begin(), ids.end());
    auto expected = c.ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected) << c.query;
  }
}

// The default list holds the 8 living, undeleted residents: dead_ and binned_ are excluded. Page 2
// with size 3 is therefore a full page, and staff are answered in plain (online true).
TEST_P(ResidentsApiTest, PagingTagsAgeAndMasking) {
  auto res = api().get("/api/residents?page=2&page_size=3", api().staff_token());
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.json["total"], 8);
  EXPECT_EQ(res.json["items"].size(), 3u);
  EXPECT_EQ(res.json["online"], true);

  // Returns an empty Json when the id is not among the items.
  auto find = [](const Json& items, int64_t id) {
    for (const auto& item : items) {
      if (item["id"] == id) return item;
    }
    return Json();
  };
  // A page size of 100 puts all eight rows on one page, so find sees every resident.
  auto all = api().get("/api/residents?page_size=100", api().staff_token()).json["items"];
  // The register names are joined with 、, veteran before party member.
  EXPECT_EQ(find(all, head_a_)["special_tags"], "退役军人、党员");
  EXPECT_EQ(find(all, head_a_)["age"], 60);
  EXPECT_EQ(find(all, head_a_)["household_no"], "A01");
  EXPECT_EQ(find(all, head_a_)["group_name"], "2组");
  EXPECT_EQ(find(all, head_a_)["phone"], "13812345678");
  EXPECT_EQ(find(all, loner_)["group_name"], "");
  // loner_ has neither a birth date nor a number, so its age is an empty string rather than a
  // number.
  EXPECT_EQ(find(all, loner_)["age"], "");
  EXPECT_EQ(find(all, fifteen_)["special_tags"], "残疾人");
  // The row age reads a 15-digit number as the age filter does (19YYMMDD at places 7-12), so
  // the age the filter put it in is the age the row shows.
  EXPECT_EQ(find(all, fifteen_)["age"], 70);
  // Only fifteen_ falls in 65-75; the row's age agrees with the band that selected it.
  auto banded = api().get("/api/residents?age_min=65&age_max=75", api().staff_token());
  ASSERT_EQ(banded.json["items"].size(), 1u);
  EXPECT_EQ(banded.json["items"][0]["age"], 70);

  // The same page, first answered in plain for staff, must still be masked for others.
  auto shown = api().get("/api/residents?online=true", api().staff_token());
  EXPECT_EQ(find(shown.json["items"], head_a_)["phone"], "13812345678");
  // A viewer gets online false even when asking for true, and phones keep only their first three
  // and last four digits.
  auto viewer = api().get("/api/residents?online=true", api().viewer_token());
  EXPECT_EQ(viewer.json["online"], false);
  EXPECT_EQ(find(viewer.json["items"], head_a_)["phone"], "138****5678");
  // Staff asking for online=false get the masked form as well.
  auto hidden = api().get("/api/residents?online=false", api().staff_token());
  EXPECT_EQ(hidden.json["online"], false);
  EXPECT_EQ(find(hidden.json["items"], head_a_)["phone"], "138****5678");

  // A page size of 5001 and page 0 are refused with 422.
  EXPECT_EQ(api().get("/api/residents?page_size=5001", api().staff_token()).status, 422);
  EXPECT_EQ(api().get("/api/residents?page=0", api().staff_token()).status, 422);
  // Page numbers whose offset passes the 64-bit range must still answer 200 with an empty page:
  // 9223372036854775807 pages of 2000 cannot be multiplied in an int64.
  for (const char* path : {"/api/residents?page=9223372036854775807",
                           "/api/households?page=9223372036854775807&page_size=2000",
                           "/api/houses?page=4611686018427387904"}) {
    auto far = api().get(path, api().staff_token());
    EXPECT_EQ(far.status, 200) << path << " " << far.body;
    EXPECT_TRUE(far.json["items"].empty()) << path;
  }
  auto dead = api().get("/api/residents?life_status=" + url_encode("去世"), api().staff_token());
  EXPECT_EQ(dead.json["items"][0]["life_status"], "去世");
}

// Read with the viewer token, so the record shows the masked phone. specials carries one key per
// register the resident is in.
TEST_P(ResidentsApiTest, RecordShowsRegistersMasked) {
  auto res = api().get("/api/residents/" + std::to_string(head_a_), api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json["item"]["name"], "张大");
  EXPECT_EQ(res.json["item"]["special_tags"], "退役军人、党员");
  EXPECT_TRUE(res.json["specials"].contains("veteran"));
  EXPECT_TRUE(res.json["specials"].contains("party_member"));
  EXPECT_FALSE(res.json["specials"].contains("disabled"));
  EXPECT_EQ(res.json["item"]["phone"], "138****5678");
  // Residents in the recycle bin still have a record.
  EXPECT_EQ(api().get("/api/residents/" + std::to_string(binned_), api().staff_token()).status,
            200);
  EXPECT_EQ(api().get("/api/residents/99999", api().staff_token()).json["detail"], "居民不存在");
}

// The number is trimmed and its final x upper-cased. Gender and birth date are then derived from
// it, since the body gives neither.
TEST_P(ResidentsApiTest, CreateDerivesFromTheNumberAndRefusesDuplicates) {
  auto token = api().staff_token();
  Json body = {{"name", "新人"}, {"id_card", " 43010219900101123x "}, {"household_id", hh_c_}};
  auto res = api().post("/api/residents", body, token);
  ASSERT_EQ(res.status, 200) << res.body;
  int64_t id = res.json["id"];
  auto item = api().get("/api/residents/" + std::to_string(id), token).json["item"];
  EXPECT_EQ(item["id_card"], "43010219900101123X");
  EXPECT_EQ(item["gender"], "男");
  EXPECT_EQ(item["birth_date"], "1990-01-01");

  // A duplicate number is refused with 400, and the message names the existing resident's id and
  // name.
  auto dup =
      api().post("/api/residents", {{"name", "重复"}, {"id_card", "43010219900101123X"}}, token);
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.json["detail"], "身份证号已存在：#" + std::to_string(id) + " 新人");
  // The check answers a viewer with the number masked to its first four and last four characters.
  // exclude_id keeps the resident's own record from counting as a duplicate.
  auto check = api().get("/api/check/id_card?id_card=43010219900101123X", api().viewer_token());
  EXPECT_EQ(check.json["exists"], true);
  EXPECT_EQ(check.json["items"][0]["id_card"], "4301**********123X");
  EXPECT_EQ(
      api()
          .get("/api/check/id_card?id_card=43010219900101123X&exclude_id=" + std::to_string(id),
               token)
          .json["exists"],
      false);

  struct Bad {
    Json body;
    int status;
  };
  // Each body must be refused with 422: a missing name, an unknown gender, month 13, a
  // non-numeric, negative or 2^32 household id, a name of 65 characters, a remark of 501.
  const Bad bad[] = {
      {{{"id_card", "1"}}, 422},
      {{{"name", "甲"}, {"gender", "男性"}}, 422},
      {{{"name", "甲"}, {"birth_date", "2020-13-01"}}, 422},
      {{{"name", "甲"}, {"household_id", "一"}}, 422},
      {{{"name", "甲"}, {"household_id", -1}}, 422},
      {{{"name", "甲"}, {"household_id", 4294967296}}, 422},
      {{{"name", std::string(65, 'x')}}, 422},
      {{{"name", "甲"}, {"remark", std::string(501, 'x')}}, 422},
  };
  for (const auto& b : bad)
    EXPECT_EQ(api().post("/api/residents", b.body, token).status, b.status) << b.body.dump();
  // A viewer may not create residents.
  EXPECT_EQ(api().post("/api/residents", {{"name", "甲"}}, api().viewer_token()).status, 403);
}

// The change mark is taken first, so only history written by this save is inspected. Refusing the
// party member must roll back the resident, its veteran row, its subsidies and its history
// together.
TEST_P(ResidentsApiTest, FailedSaveWritesNothing) {
  auto token = api().staff_token();
  int64_t mark = last_change_id(api());
  // A party member needs a branch: the whole save is refused.
  auto res = api().post("/api/residents",
                        {{"name", "党员甲"},
                         {"household_id", hh_c_},
                         {"is_veteran", true},
                         {"is_disabled", true},
                         {"disability_level", "一级"},
                         {"disability_nursing_amount", 100},
                         {"is_party_member", true}},
                        token);
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.json["detail"], "请选择所属党支部");
  auto conn = api().db().scope();
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM residents WHERE name='党员甲'")), 0);
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM veterans WHERE name='党员甲'")), 0);
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM resident_benefits")), 0);
  EXPECT_TRUE(changes_since(api(), mark).empty());
}

// The body omits phone and gender, so the update clears the phone and sets gender to 未知; both
// appear in the history with the move and the relation change, in the order listed.
TEST_P(ResidentsApiTest, UpdateSynchronisesRegistersAndRecordsHistory) {
  auto token = api().staff_token();
  int64_t mark = last_change_id(api());
  std::string path = "/api/residents/" + std::to_string(son_);
  auto res = api().put(path,
                       {{"name", "张小"},
                        {"household_id", hh_b_},
                        {"relation", "孙子"},
                        {"is_veteran", true},
                        {"veteran_service_status", "现役"},
                        {"is_disabled", true},
                        {"disability_level", "二级肢体"},
                        {"disability_nursing_amount", 80},
                        {"disability_living_amount", 60}},
                       token);
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string son = "resident#" + std::to_string(son_), a = std::to_string(hh_a_),
                    b = std::to_string(hh_b_);
  std::vector<std::string> expected = {son + "/update/household_id/" + a + "/" + b + "/户籍户变更",
                                       son + "/update/phone/13812345678//手机号变更",
                                       son + "/update/gender/男/未知/性别变更",
                                       son + "/update/relation/子/孙子/与户主关系变更",
                                       "household#" + a + "/move_in/member/张小//成员变更",
                                       "household#" + b + "/move_in/member//张小/成员变更",
                                       son + "/relation_change/relation/子/孙子/与户主关系变更"};
  EXPECT_EQ(changes_since(api(), mark), expected);
  {
    auto conn = api().db().scope();
    // The service status sent as 现役 is stored as 现役军人.
    EXPECT_EQ(conn->query_one("SELECT service_status FROM veterans WHERE resident_id=%s", {son_})
                  ->text("service_status"),
              "现役军人");
    // Two open subsidies: one from the nursing amount and one from the living amount.
    EXPECT_EQ(
        db::to_int(conn->scalar(
            "SELECT COUNT(*) FROM resident_benefits WHERE resident_id=%s AND end_date IS NULL",
            {son_})),
        2);
  }
  // Clearing the flags removes the register rows and ends the subsidies; the fields the history
  // follows are unchanged.
  mark = last_change_id(api());
  ASSERT_EQ(api()
                .put(path, {{"name", "张小"}, {"household_id", hh_b_}, {"relation", "孙子"}}, token)
                .status,
            200);
  // No history, because household, relation, phone and gender equal what the first update left.
  EXPECT_TRUE(changes_since(api(), mark).empty());
  auto conn = api().db().scope();
  EXPECT_EQ(db::to_int(conn->scalar("SELECT COUNT(*) FROM veterans WHERE resident_id=%s", {son_})),
            0);
  EXPECT_EQ(db::to_int(conn->scalar(
                "SELECT COUNT(*) FROM resident_benefits WHERE resident_id=%s AND end_date IS NULL",
                {son_})),
            0);
  EXPECT_EQ(api().put("/api/residents/99999", {{"name", "x"}}, token).json["detail"], "居民不存在");
}

// The id card is set first, so the check and reuse of the number after deletion can be tested. A
// second delete finds nothing to delete.
TEST_P(ResidentsApiTest, SoftDeleteHidesEverywhere) {
  auto token = api().staff_token();
  {
    auto conn = api().db().scope();
    conn->execute("UPDATE residents SET id_card='430102198001011234' WHERE id=%s", {head_c_});
  }
  std::string path = "/api/residents/" + std::to_string(head_c_);
  EXPECT_EQ(api().del(path, token).json, (Json{{"ok", true}, {"soft", true}}));
  EXPECT_EQ(api().del(path, token).json["detail"], "居民不存在或已在回收站");
  auto ids = list("q=" + url_encode("王三"));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(api().get("/api/check/id_card?id_card=430102198001011234", token).json["exists"],
            false);
  // The number is free again for a new resident.
  EXPECT_EQ(
      api()
          .post("/api/residents", {{"name", "王三二"}, {"id_card", "430102198001011234"}}, token)
          .status,
      200);
}

// Adds a 低保 row, one change log and one visit for household A, so the dossier's sections have
// content to check.
TEST_P(ResidentsApiTest, DossierShape) {
  {
    auto conn = api().db().scope();
    conn->execute(
        "INSERT INTO dibao_households (household_id, head_name, id_card, phone) VALUES "
        "(%s, '张大', '430102196001011234', '13900001111')",
        {hh_a_});
    conn->execute(
        "INSERT INTO change_logs (entity_type, entity_id, action) VALUES ('resident', %s, "
        "'update')",
        {son_});
    conn->execute(
        "INSERT INTO visit_records (household_id, resident_id, visit_date, user_id) VALUES (%s, "
        "%s, '2024-02-02', 1)",
        {hh_a_, son_});
  }
  auto res =
      api().get("/api/households/" + std::to_string(hh_a_) + "/dossier", api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  const auto& d = res.json;
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  // The keys are checked in order, not just as a set.
  EXPECT_EQ(keys, (std::vector<std::string>{"household", "house", "members", "deceased_members",
                                            "dibao", "tekun", "visits", "attachments", "changes",
                                            "lite", "member_ids"}));
  // Four members: son_, head_a_, year_end_ and odd_. special_tags comes from the 低保 row, and
  // members start with the head.
  EXPECT_EQ(d["household"]["member_count"], 4);
  EXPECT_EQ(d["household"]["special_tags"], "低保户");
  EXPECT_EQ(d["house"]["address"], "幸福路8号");
  EXPECT_EQ(d["members"][0]["id"], head_a_);
  EXPECT_EQ(d["members"][0]["phone"], "138****5678");
  EXPECT_EQ(d["dibao"]["id_card"], "4301**********1234");
  EXPECT_TRUE(d["tekun"].is_null());
  EXPECT_EQ(d["visits"].size(), 1u);
  EXPECT_EQ(d["visits"][0]["resident_name"], "张小");
  EXPECT_EQ(d["changes"].size(), 1u);

  // The lite dossier leaves the visits empty; dossier-extras supplies the changes separately.
  auto lite = api().get("/api/households/" + std::to_string(hh_a_) + "/dossier?lite=true",
                        api().staff_token());
  EXPECT_TRUE(lite.json["visits"].empty());
  EXPECT_EQ(lite.json["lite"], true);
  auto extras = api().get("/api/households/" + std::to_string(hh_a_) + "/dossier-extras",
                          api().staff_token());
  EXPECT_EQ(extras.json["changes"].size(), 1u);

  // The head who died as a member of household C is listed there under the deceased.
  auto c = api().get("/api/households/" + std::to_string(hh_c_) + "/dossier", api().staff_token());
  EXPECT_EQ(c.json["deceased_members"][0]["id"], dead_);
  // Household C's ids hold its head and the deceased, and not binned_, which is in the recycle
  // bin.
  EXPECT_EQ(c.json["member_ids"], (Json{head_c_, dead_}));
  EXPECT_EQ(api().get("/api/households/999/dossier", api().staff_token()).json["detail"],
            "户籍户不存在");
}

// Registers the TEST_P cases above; they run only for the parameters this suite instantiates.
ORVEL_API_TEST_SUITE(ResidentsApiTest);

}  // namespace
}  // namespace orvel::testing
