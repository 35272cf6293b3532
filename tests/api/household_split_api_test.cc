// Head change and split in both database modes: the relations worked out from the family
// links, the preview applied exactly as shown, a household changed in between refused, the
// new household's number, the history entries, and a failure at the end leaving nothing.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "history_entries.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Exercises the head-change and split endpoints of the households API. The fixture inserts
// households, residents and family links straight into the database. Each test then compares what
// a preview proposes with what the matching apply call writes. Apply calls send the preview's
// members and relations back as expected_plan, so the server can refuse a household that changed
// after the preview. members(), head_name() and the history helpers read the outcome from the
// database. The last test makes the change writer fail on its final entry to show that nothing the
// request wrote survives.
std::string id(int64_t v) {
  return std::to_string(v);
}

class HouseholdSplitApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Stops before asking for a token when the base fixture has skipped the run.
    if (IsSkipped()) return;
    token_ = api().staff_token();
  }
  int64_t household(const std::string& number, const std::string& head) {
    // The tests use the returned value as the new household's id.
    return api().exec("INSERT INTO households (household_no, head_name) VALUES (%s, %s)",
                      {number, head});
  }
  int64_t resident(int64_t hh, const std::string& name, const std::string& relation,
                   const std::string& gender, const std::string& status = "在世") {
    // The status defaults to the living value; tests pass 去世 for members that must stay out of
    // every plan and keep their relation.
    return api().exec(
        "INSERT INTO residents (household_id, name, relation, gender, life_status) "
        "VALUES (%s, %s, %s, %s, %s)",
        {hh, name, relation, gender, status});
  }
  void link(int64_t a, int64_t b, const std::string& relation) {
    // A link reads as "a has b as relation", so link(son_, father_, "父") means the son's father is
    // 张父; the head-change preview uses links from either side.
    api().exec("INSERT INTO resident_links (resident_id, related_id, relation) VALUES (%s, %s, %s)",
               {a, b, relation});
  }
  // Every resident of the household as "name:relation", by id.
  std::vector<std::string> members(int64_t hh) {
    // A fresh scoped connection per read, so the result reflects whatever the last request
    // committed.
    auto conn = api().db().scope();
    std::vector<std::string> out;
    for (const auto& r : conn->query(
             "SELECT name, relation FROM residents WHERE household_id=%s ORDER BY id", {hh})) {
      out.push_back(r.text("name") + ":" + r.text("relation"));
    }
    return out;
  }
  std::string head_name(int64_t hh) {
    auto conn = api().db().scope();
    // Expects the household row to exist; the result of query_one is used without a check.
    return conn->query_one("SELECT head_name FROM households WHERE id=%s", {hh})->text("head_name");
  }
  int64_t household_count() {
    auto conn = api().db().scope();
    // A count that cannot be read as an integer counts as zero.
    return db::to_int(conn->scalar("SELECT COUNT(*) FROM households")).value_or(0);
  }
  HttpResult head_preview(int64_t hh, int64_t head, const std::string& extra = "") {
    // extra is appended to the query string as it is, so it must begin with '&' and be
    // URL-encoded.
    return api().get(
        "/api/households/" + id(hh) + "/change-head-preview?new_head_id=" + id(head) + extra,
        token_);
  }
  HttpResult change_head(int64_t hh, Json body) {
    return api().post("/api/households/" + id(hh) + "/change-head-recalc", body, token_);
  }
  HttpResult split_preview(int64_t hh, int64_t head) {
    return api().get("/api/households/" + id(hh) + "/split-preview?new_head_id=" + id(head),
                     token_);
  }
  HttpResult split(int64_t hh, Json body) {
    return api().post("/api/households/" + id(hh) + "/split", body, token_);
  }
  // The preview's members with their relations, as a client sends them back.
  static Json expected(const Json& list, const char* relation_key) {
    Json out = Json::array();
    // The head preview names the field suggested_relation and the split preview names it relation,
    // hence the key parameter.
    for (const auto& item : list)
      out.push_back({{"id", item["id"]}, {"relation", item[relation_key]}});
    return out;
  }

  // The staff token every endpoint helper sends; the 403 check builds its own request with the
  // viewer token.
  std::string token_;
};

// Three generations under the old head 张父; the new head is his son 张子.
class HeadChangeTest : public HouseholdSplitApiTest {
 protected:
  void SetUp() override {
    HouseholdSplitApiTest::SetUp();
    if (IsSkipped()) return;
    hh_ = household("08", "张父");
    father_ = resident(hh_, "张父", "户主", "男");
    mother_ = resident(hh_, "李母", "妻", "女");
    son_ = resident(hh_, "张子", "子", "男");
    son_wife_ = resident(hh_, "王妻", "儿媳", "女");
    grandson_ = resident(hh_, "张孙", "孙子", "男");
    granddaughter_ = resident(hh_, "张孙女", "孙女", "女");
    sister_ = resident(hh_, "张妹", "女", "女");
    // Gender left empty: the sibling relation must still come out as 兄弟 through the parent's link
    // at the end of SetUp.
    brother_ = resident(hh_, "张弟", "子", "");
    // No relation and no link: the preview keeps the member, gives the fallback 家属 and asks for
    // confirmation.
    lodger_ = resident(hh_, "陈客", "", "男");
    // A deceased member stays out of the preview and keeps 父 after the change.
    resident(hh_, "张祖", "父", "男", "去世");
    link(son_, father_, "父");         // direct: the son's father
    link(mother_, son_, "子");         // reverse: she has him as her son
    link(son_, son_wife_, "配偶");     // direct
    link(son_, grandson_, "子");       // direct
    link(granddaughter_, son_, "父");  // reverse: she has him as her father
    link(sister_, father_, "父");      // shares a parent with the new head
    link(father_, brother_, "子");     // the same from the parent's side, gender unknown
  }
  int64_t hh_ = 0, father_ = 0, mother_ = 0, son_ = 0, son_wife_ = 0, grandson_ = 0,
          granddaughter_ = 0, sister_ = 0, brother_ = 0, lodger_ = 0;
};

TEST_P(HeadChangeTest, RelationsFollowTheLinksAndApplyAsPreviewed) {
  auto preview = head_preview(hh_, son_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  // Packs relation, source and the confirm flag into one string per name, so a single map
  // comparison covers all three.
  std::map<std::string, std::string> plan;
  for (const auto& item : preview.json["items"]) {
    plan[item["name"].get<std::string>()] = item["suggested_relation"].get<std::string>() + "/" +
                                            item["source"].get<std::string>() + "/" +
                                            (item["needs_confirm"].get<bool>() ? "?" : "");
  }
  // Nine entries: every living member. The deceased grandfather is absent, and the lodger is the
  // only one left needing confirmation.
  EXPECT_EQ(plan, (std::map<std::string, std::string>{
                      {"张父", "父/direct/"},
                      {"李母", "母/reverse/"},
                      {"张子", "户主/self/"},
                      {"王妻", "配偶/direct/"},
                      {"张孙", "子/direct/"},
                      {"张孙女", "女/reverse/"},
                      {"张妹", "姐妹/sibling/"},
                      {"张弟", "兄弟/sibling/"},
                      {"陈客", "家属/keep/?"},
                  }));
  EXPECT_EQ(preview.json["items"][0]["name"], "张父") << "the head comes first";
  // Seven members are reached through a link: father, mother, wife, grandson, granddaughter,
  // sister and brother; the new head and the lodger are not counted.
  EXPECT_EQ(preview.json["linked_count"], 7);
  EXPECT_EQ(preview.json["needs_confirm_count"], 1);
  EXPECT_EQ(preview.json["new_head_name"], "张子");

  // The last change id before the request, so changes_since returns only what this request writes.
  int64_t mark = last_change_id(api());
  auto applied =
      change_head(hh_, {{"new_head_resident_id", son_},
                        {"expected_plan", expected(preview.json["items"], "suggested_relation")}});
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.json["head_name"], "张子");
  EXPECT_EQ(applied.json["needs_confirm_count"], 1);
  EXPECT_EQ(members(hh_), (std::vector<std::string>{"张父:父", "李母:母", "张子:户主", "王妻:配偶",
                                                    "张孙:子", "张孙女:女", "张妹:姐妹",
                                                    "张弟:兄弟", "陈客:家属", "张祖:父"}));
  EXPECT_EQ(head_name(hh_), "张子");
  auto entries = changes_since(api(), mark);
  // Ten entries: nine living members changed relation (the lodger from empty to 家属), plus one
  // head-change entry for the household.
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0],
            "resident#" + id(father_) + "/relation_change/relation/户主/父/户主变更·按绑定重算");
  EXPECT_EQ(entries.back(),
            "household#" + id(hh_) + "/head_change/head_name/张父/张子/户主变更 张父 → 张子");
  // The nine relation changes; the deceased member is not among them.
  EXPECT_EQ(applied.json["updated"].size(), 9u);
}

TEST_P(HeadChangeTest, AHouseholdChangedSinceThePreviewIsRefused) {
  struct Case {
    std::string what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a member added", [&] { resident(hh_, "新生", "孙子", "男"); }},
      {"a member died",
       [&] { api().exec("UPDATE residents SET life_status='去世' WHERE id=%s", {lodger_}); }},
      {"a member moved out",
       [&] { api().exec("UPDATE residents SET household_id=NULL WHERE id=%s", {sister_}); }},
      {"a link added", [&] { link(son_, granddaughter_, "外甥女"); }},
  };
  // Nothing is undone between cases. Each iteration takes a new preview, so only that case's own
  // change stands between preview and apply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto preview = head_preview(hh_, son_);
    ASSERT_EQ(preview.status, 200);
    c.change();
    auto before = members(hh_);
    int64_t mark = last_change_id(api());
    auto res = change_head(
        hh_, {{"new_head_resident_id", son_},
              {"expected_plan", expected(preview.json["items"], "suggested_relation")}});
    EXPECT_EQ(res.status, 409);
    EXPECT_EQ(res.json["detail"], "户内成员已变化，请重新预览");
    // Members, head and history must be untouched by the refused request.
    EXPECT_EQ(members(hh_), before);
    EXPECT_EQ(head_name(hh_), "张父");
    EXPECT_TRUE(changes_since(api(), mark).empty());
  }
  // An id that is no number fails input validation (422) before any plan comparison.
  auto malformed = change_head(
      hh_, {{"new_head_resident_id", son_}, {"expected_plan", Json::array({{{"id", "x"}}})}});
  EXPECT_EQ(malformed.status, 422);
}

TEST_P(HeadChangeTest, OverridesAndTheFallbackForTheFormerHead) {
  // The former head without a link to the new head takes the fallback; an override wins for
  // anyone, the new head included.
  api().exec("DELETE FROM resident_links WHERE resident_id=%s AND related_id=%s", {son_, father_});
  // Removes the sister's only link, so she is not recalculated and keeps 女.
  api().exec("DELETE FROM resident_links WHERE resident_id=%s", {sister_});
  auto preview = head_preview(hh_, son_, "&old_head_relation=%E7%88%B6%E4%BA%B2");
  ASSERT_EQ(preview.status, 200);
  EXPECT_EQ(preview.json["items"][0]["source"], "fallback_old_head");
  EXPECT_EQ(preview.json["items"][0]["suggested_relation"], "父亲");
  auto res = change_head(
      hh_, {{"new_head_resident_id", son_},
            {"old_head_relation", "父亲"},
            {"relation_overrides", {{id(son_), " 本人 "}, {id(lodger_), "租户"}, {"999", "x"}}}});
  ASSERT_EQ(res.status, 200) << res.body;
  auto now = members(hh_);
  // Indexes follow insertion order: 0 father, 2 son, 6 sister, 8 lodger.
  EXPECT_EQ(now[0], "张父:父亲");
  EXPECT_EQ(now[2], "张子:本人");
  EXPECT_EQ(now[6], "张妹:女") << "unlinked: keeps her relation";
  EXPECT_EQ(now[8], "陈客:租户");
}

// Swapping only: the new head and the former heads change, nobody else, overrides unused.
TEST_P(HeadChangeTest, SwappingOnlyTouchesTheHeads) {
  // With recalc_from_links false, only the new and former heads change. The former head gets 家属,
  // and the lodger's override is not applied.
  auto swap = change_head(hh_, {{"new_head_resident_id", son_},
                                {"recalc_from_links", false},
                                {"relation_overrides", {{id(lodger_), "朋友"}}}});
  ASSERT_EQ(swap.status, 200) << swap.body;
  EXPECT_EQ(swap.json["needs_confirm_count"], 0);
  EXPECT_FALSE(swap.json["recalc_from_links"]);
  EXPECT_EQ(members(hh_),
            (std::vector<std::string>{"张父:家属", "李母:妻", "张子:户主", "王妻:儿媳", "张孙:孙子",
                                      "张孙女:孙女", "张妹:女", "张弟:子", "陈客:", "张祖:父"}));
  EXPECT_EQ(head_name(hh_), "张子");
}

TEST_P(HeadChangeTest, RefusalsNameTheReason) {
  // This household ends up with only a deceased member (added below), which gives the "no living
  // member" case.
  int64_t empty = household("09", "");
  int64_t binned = household("10", "");
  // A deleted_at value puts the household in the bin, where both endpoints treat it as unknown.
  api().exec("UPDATE households SET deleted_at='2024-01-01' WHERE id=%s", {binned});
  int64_t elsewhere = resident(empty, "外人", "户主", "男", "去世");
  struct Case {
    std::string what;
    int64_t hh, head;
    int status;
    std::string detail;
  };
  const Case cases[] = {
      {"unknown household", 999999, son_, 404, "户籍户不存在"},
      {"household in the bin", binned, son_, 404, "户籍户不存在"},
      {"no living member", empty, elsewhere, 400, "本户无在世成员"},
      {"not a member", hh_, elsewhere, 400, "新户主必须是本户在世成员"},
  };
  // Each case is sent to both the preview and the apply endpoint, which must refuse it with the
  // same status and detail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto preview = head_preview(c.hh, c.head);
    EXPECT_EQ(preview.status, c.status);
    EXPECT_EQ(preview.json["detail"], c.detail);
    auto res = change_head(c.hh, {{"new_head_resident_id", c.head}});
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.json["detail"], c.detail);
  }
  // A viewer may not change the head (403).
  EXPECT_EQ(api()
                .post("/api/households/" + id(hh_) + "/change-head-recalc",
                      {{"new_head_resident_id", son_}}, api().viewer_token())
                .status,
            403);
}

// Household 12: 张老 (head) with his sons 张三 and 张六; 张三's wife 李四 and son 张五; a
// deceased daughter.
class SplitTest : public HouseholdSplitApiTest {
 protected:
  void SetUp() override {
    HouseholdSplitApiTest::SetUp();
    if (IsSkipped()) return;
    hh_ = household("12", "张老");
    old_ = resident(hh_, "张老", "户主", "男");
    san_ = resident(hh_, "张三", "子", "男");
    si_ = resident(hh_, "李四", "儿媳", "女");
    wu_ = resident(hh_, "张五", "孙子", "男");
    liu_ = resident(hh_, "张六", "子", "男");
    resident(hh_, "张七", "女", "女", "去世");
    // Spouse, child and father links are stored in both directions; the link from 张老 to 张六 exists
    // only in one.
    link(san_, si_, "妻");
    link(si_, san_, "夫");
    link(san_, wu_, "子");
    link(wu_, san_, "父");
    link(old_, san_, "子");
    link(san_, old_, "父");
    link(old_, liu_, "子");
  }
  int64_t hh_ = 0, old_ = 0, san_ = 0, si_ = 0, wu_ = 0, liu_ = 0;
};

TEST_P(SplitTest, ThePreviewProposesTheFamilyAndTheSplitAppliesIt) {
  auto preview = split_preview(hh_, san_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  const auto& p = preview.json;
  // By default the new head is taken along with his spouse and child, found through his links.
  EXPECT_EQ(p["default_take_ids"], Json::array({san_, si_, wu_}));
  std::vector<std::string> reasons;
  for (const auto& c : p["candidates"]) {
    reasons.push_back(c["name"].get<std::string>() + ":" + c["reason"].get<std::string>());
  }
  // Candidates that are not proposed for the move carry an empty reason.
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"张老:", "张三:新户主", "李四:配偶", "张五:子女", "张六:"}));
  EXPECT_EQ(p["new_household_plan"][1]["suggested_relation"], "妻");
  // The remaining plan holds the two living members who stay, 张老 and 张六; [1] is 张六.
  EXPECT_EQ(p["remain_plan"].size(), 2u);
  EXPECT_EQ(p["remain_plan"][1]["suggested_relation"], "子");
  EXPECT_FALSE(p["old_head_leaving"]);
  // The suggested number is the old number, '-', and the new head's name: "12" + "-" + "张三".
  EXPECT_EQ(p["suggested_household_no"], "12-张三");
  EXPECT_EQ(p["household"]["group_id"], nullptr);

  int64_t mark = last_change_id(api());
  auto res = split(hh_, {{"new_head_resident_id", san_},
                         {"take_resident_ids", {si_, wu_}},
                         {"expected_plan", expected(p["candidates"], "relation")}});
  ASSERT_EQ(res.status, 200) << res.body;
  int64_t fresh = res.json["new_household_id"];
  EXPECT_EQ(res.json["household_no"], "12-张三");
  EXPECT_EQ(res.json["taken"], Json::array({san_, si_, wu_}));
  // The old head stays, so no remaining member is recalculated.
  EXPECT_TRUE(res.json["remain_updated"].empty());
  // The linked members get what the preview proposed.
  std::vector<std::string> proposed;
  for (const auto& item : p["new_household_plan"]) {
    proposed.push_back(item["name"].get<std::string>() + ":" +
                       item["suggested_relation"].get<std::string>());
  }
  EXPECT_EQ(members(fresh), proposed);
  EXPECT_EQ(members(hh_), (std::vector<std::string>{"张老:户主", "张六:子", "张七:女"}));
  EXPECT_EQ(head_name(fresh), "张三");
  EXPECT_EQ(head_name(hh_), "张老");

  const std::string a = "household#" + id(hh_), b = "household#" + id(fresh);
  const std::string detail = "分户：张三 等3人 → 新户#" + id(fresh);
  // First a move-out/move-in pair for each taken member, then their relation changes, then the
  // split and create entries: eleven in all, the count the failure test relies on.
  EXPECT_EQ(changes_since(api(), mark),
            (std::vector<std::string>{
                a + "/move_out/member/张三//分户迁出",
                b + "/move_in/member//张三/分户迁入",
                a + "/move_out/member/李四//分户迁出",
                b + "/move_in/member//李四/分户迁入",
                a + "/move_out/member/张五//分户迁出",
                b + "/move_in/member//张五/分户迁入",
                "resident#" + id(san_) + "/relation_change/relation/子/户主/分户·新户关系重算",
                "resident#" + id(si_) + "/relation_change/relation/儿媳/妻/分户·新户关系重算",
                "resident#" + id(wu_) + "/relation_change/relation/孙子/子/分户·新户关系重算",
                a + "/split/household/" + id(hh_) + "/" + id(fresh) + "/" + detail,
                b + "/create/household//12-张三/" + detail,
            }));
  auto conn = api().db().scope();
  // The four links among 张三, 李四 and 张五 move to the new household; the links that involve 张老 do
  // not.
  EXPECT_EQ(db::to_int(
                conn->scalar("SELECT COUNT(*) FROM resident_links WHERE household_id=%s", {fresh})),
            4);
  // The operation log records the split against the old household, with the same detail as the
  // history entries.
  auto log = conn->query_one("SELECT target_id, detail FROM op_logs WHERE action='split'");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->integer("target_id"), hh_);
  EXPECT_EQ(log->text("detail"), detail);
}

TEST_P(SplitTest, TakingTheHeadMakesTheFirstRemainingMemberHead) {
  auto preview = split_preview(hh_, old_);
  ASSERT_EQ(preview.status, 200);
  EXPECT_TRUE(preview.json["old_head_leaving"]);
  EXPECT_TRUE(preview.json["remain_plan"].empty());
  // With the head leaving, the default take is the head and the two sons linked from him.
  EXPECT_EQ(preview.json["default_take_ids"], Json::array({old_, san_, liu_}));

  auto res = split(hh_, {{"new_head_resident_id", old_}, {"take_resident_ids", {liu_}}});
  ASSERT_EQ(res.status, 200) << res.body;
  // 张三, the first remaining member by id, becomes head; the living remaining members are
  // recalculated and the deceased daughter keeps 女.
  EXPECT_EQ(members(hh_), (std::vector<std::string>{"张三:户主", "李四:妻", "张五:子", "张七:女"}));
  EXPECT_EQ(head_name(hh_), "张三");
  // Three living remaining members were recalculated: 张三, 李四 and 张五.
  EXPECT_EQ(res.json["remain_updated"].size(), 3u);
  EXPECT_EQ(members(res.json["new_household_id"]),
            (std::vector<std::string>{"张老:户主", "张六:子"}));
}

TEST_P(SplitTest, NumbersAndRefusals) {
  // A household without a number, for the generated-number case at the end.
  int64_t unnumbered = household("", "赵大");
  resident(unnumbered, "赵大", "户主", "男");
  int64_t zhao_son = resident(unnumbered, "赵小", "子", "男");
  // Takes the number "12-张六" in advance, so splitting off 张六 collides with the number the split
  // would suggest.
  household("12-张六", "");
  struct Case {
    std::string what;
    int64_t hh;
    Json body;
    int status;
    std::string detail;
  };
  const Case cases[] = {
      {"everyone living taken",
       hh_,
       {{"new_head_resident_id", san_}, {"take_resident_ids", {old_, si_, wu_, liu_}}},
       400,
       "不能把本户全部人带走，请至少留一人在原户"},
      {"a member of another household",
       hh_,
       {{"new_head_resident_id", san_}, {"take_resident_ids", {zhao_son, si_}}},
       400,
       "成员 #" + id(zhao_son) + " 不在本户或不在世"},
      {"a number in use",
       hh_,
       {{"new_head_resident_id", liu_}, {"take_resident_ids", {liu_}}},
       400,
       "户号已存在：12-张六"},
      {"an unknown group",
       hh_,
       {{"new_head_resident_id", liu_},
        {"take_resident_ids", {liu_}},
        {"household_no", "13"},
        {"group_id", 999}},
       400,
       "村民小组不存在"},
      {"an empty list",
       hh_,
       {{"new_head_resident_id", liu_}, {"take_resident_ids", Json::array()}},
       422,
       ""},
      {"not a list of ids",
       hh_,
       {{"new_head_resident_id", liu_}, {"take_resident_ids", {"x"}}},
       422,
       ""},
      {"unknown household",
       999999,
       {{"new_head_resident_id", liu_}, {"take_resident_ids", {liu_}}},
       404,
       "户籍户不存在"},
  };
  int64_t count = household_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = split(c.hh, c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    // The 422 cases leave detail empty and are checked by status only.
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // No refusal may create a household or move a member: five living members and the deceased
  // daughter remain.
  EXPECT_EQ(household_count(), count);
  EXPECT_EQ(members(hh_).size(), 6u);

  // Without a number of its own the new household is FH{old id}-{new head id}.
  auto res =
      split(unnumbered, {{"new_head_resident_id", zhao_son}, {"take_resident_ids", {zhao_son}}});
  ASSERT_EQ(res.status, 200) << res.body;
  // The old number is empty, so the generated one is "FH", the old household's id, "-" and the new
  // head's id.
  EXPECT_EQ(res.json["household_no"], "FH" + id(unnumbered) + "-" + id(zhao_son));
  EXPECT_EQ(members(unnumbered), std::vector<std::string>{"赵大:户主"});
}

// The split and the head change are one transaction: when the last history entry cannot be
// written, every member, link and household is as it was.
TEST_P(SplitTest, AFailureAtTheEndLeavesTheHouseholdAsItWas) {
  auto& writers = api().facilities().change_writers();
  // The real writer is kept so it can be restored after the loop.
  auto real = writers.write_change;
  struct Case {
    std::string what;
    std::function<HttpResult()> send;
    // The writer throws on this numbered call, which is the request's last history entry.
    int entries;  // history entries the request writes
  };
  const Case cases[] = {
      {"split",
       [&] {
         return split(hh_, {{"new_head_resident_id", san_}, {"take_resident_ids", {si_, wu_}}});
       },
       11},
      {"head change",
       [&] {
         return change_head(hh_, {{"new_head_resident_id", san_}});
       },
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Captured by reference and reset for each case, so each count starts at zero.
    int writes = 0;
    writers.write_change = [&](db::Connection& conn, std::optional<int64_t> user,
                               const ChangeRecord& r) {
      if (++writes == c.entries) throw db::DatabaseError("history store broken");
      real(conn, user, r);
    };
    auto before = members(hh_);
    int64_t count = household_count(), mark = last_change_id(api());
    EXPECT_EQ(c.send().status, 500);
    // Confirms the failure came on the last write, after all the others had gone through.
    EXPECT_EQ(writes, c.entries);
    EXPECT_EQ(members(hh_), before);
    EXPECT_EQ(head_name(hh_), "张老");
    EXPECT_EQ(household_count(), count);
    EXPECT_TRUE(changes_since(api(), mark).empty());
    auto conn = api().db().scope();
    // SetUp links carry no household_id, so any link that has one would be left over from the
    // rolled-back split.
    EXPECT_EQ(db::to_int(conn->scalar(
                  "SELECT COUNT(*) FROM resident_links WHERE household_id IS NOT NULL")),
              0);
  }
  // Restores the real writer for tests that follow on this fixture.
  writers.write_change = real;
}

ORVEL_API_TEST_SUITE(HeadChangeTest);
ORVEL_API_TEST_SUITE(SplitTest);

}  // namespace
}  // namespace orvel::testing
