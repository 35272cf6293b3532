// Family links in both database modes: a link and its reverse by gender, one link per pair,
// removal with or without the reverse, the family view's groups and inferences, masking per
// role, and suggestions from the relations to the head, listed and written.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Decimal text of an id, used for both URL paths and the link strings compared below.
std::string id(int64_t v) {
  return std::to_string(v);
}

// A household: head 张大 (male), his wife 李芳 (妻子), their son 张小 (长子) with his wife
// 王媳 (儿媳), and 张孙 (female, 孙女); elsewhere two men and a resident of unknown gender.
class FamilyLinksApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // When the base setup skips, no token or rows are made.
    if (IsSkipped()) return;
    token_ = api().staff_token();
    // The household is inserted first so the residents below can point to its id.
    hh_ = api().exec("INSERT INTO households (household_no, head_name) VALUES ('A01', '张大')");
    head_ = resident(hh_, "张大", "户主", "男");
    wife_ = resident(hh_, "李芳", "妻子", "女");
    son_ = resident(hh_, "张小", "长子", "男");
    in_law_ = resident(hh_, "王媳", "儿媳", "女");
    grandchild_ = resident(hh_, "张孙", "孙女", "女");
    // These three have no household and an empty relation, so relation inference never reaches
    // them; they serve the gender cases.
    man_a_ = resident(std::nullopt, "赵一", "", "男");
    man_b_ = resident(std::nullopt, "赵二", "", "男");
    unknown_ = resident(std::nullopt, "钱某", "", "未知");
  }
  int64_t resident(std::optional<int64_t> hh, const std::string& name, const std::string& relation,
                   const std::string& gender) {
    // Every resident gets the same identity number and phone, so the masking test can compare
    // against these exact values.
    return api().exec(
        "INSERT INTO residents (household_id, name, relation, gender, id_card, phone) "
        "VALUES (%s, %s, %s, %s, '430102199001011234', '13812345678')",
        {hh ? db::Value(*hh) : db::Value(), name, relation, gender});
  }
  // Posts a link from resident a, always with the staff token.
  HttpResult link(int64_t a, Json body) {
    return api().post("/api/residents/" + id(a) + "/family-links", body, token_);
  }
  // Every link as "a->b:relation", in id order.
  std::vector<std::string> links() {
    // Rows are read straight from resident_links in id order, so a link written before its reverse
    // appears first.
    auto conn = api().db().scope();
    std::vector<std::string> out;
    for (const auto& r :
         conn->query("SELECT resident_id, related_id, relation FROM resident_links ORDER BY id")) {
      out.push_back(r.text("resident_id") + "->" + r.text("related_id") + ":" + r.text("relation"));
    }
    return out;
  }
  std::string pair(int64_t a, int64_t b, const std::string& relation) {
    return id(a) + "->" + id(b) + ":" + relation;
  }
  // The status is checked, but the JSON is returned either way so the caller can still inspect it.
  Json family(int64_t rid, const std::string& token) {
    auto res = api().get("/api/residents/" + id(rid) + "/family", token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json;
  }
  // A group of the family view as "name:relation" entries.
  static std::vector<std::string> group(const Json& view, const std::string& key) {
    std::vector<std::string> out;
    // Inferred entries carry link_relation as well, so linked and inferred people read alike here.
    for (const auto& p : view["groups"][key]) {
      out.push_back(p["name"].get<std::string>() + ":" + p["link_relation"].get<std::string>());
    }
    return out;
  }

  std::string token_;
  int64_t hh_ = 0, head_ = 0, wife_ = 0, son_ = 0, in_law_ = 0, grandchild_ = 0;
  int64_t man_a_ = 0, man_b_ = 0, unknown_ = 0;
};

TEST_P(FamilyLinksApiTest, ALinkIsWrittenWithItsReverseByGender) {
  struct Case {
    std::string what;
    int64_t a, b;
    std::string relation, reverse;
  };
  // The reverse depends on gender: 妻 from a man gives 夫, and two men as spouses get 配偶 both ways.
  // With no gender on the child, the reverse follows the parent: 女 under a mother, 子 under a
  // father. A word outside the known set reverses to 其他.
  const Case cases[] = {
      {"wife of a man", head_, wife_, "妻", "夫"},
      {"spouses of one gender", man_a_, man_b_, "配偶", "配偶"},
      {"mother of a resident of unknown gender", unknown_, wife_, "母", "女"},
      {"father of a resident of unknown gender", unknown_, head_, "父", "子"},
      {"a word of the user's own", man_a_, unknown_, "干亲", "其他"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The relation is sent padded with spaces but stored without them, so it is trimmed.
    auto res = link(c.a, {{"related_id", c.b}, {"relation", " " + c.relation + " "}});
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_TRUE(res.json["ok"]);
    auto all = links();
    // The newest two rows must be the stated link followed by its reverse.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], pair(c.a, c.b, c.relation));
    EXPECT_EQ(all.back(), pair(c.b, c.a, c.reverse));
  }

  // A pair that has a link gets the new one in its place, also with another relation.
  ASSERT_EQ(link(head_, {{"related_id", wife_}, {"relation", "配偶"}}).status, 200);
  // Relinking head to wife as 配偶 leaves exactly one row for that direction, drops 妻, and keeps one
  // 夫 reverse, so no duplicate rows are added.
  auto all = links();
  EXPECT_EQ(std::count(all.begin(), all.end(), pair(head_, wife_, "配偶")), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), pair(head_, wife_, "妻")), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), pair(wife_, head_, "夫")), 1);

  // Without the reverse only the stated link changes.
  auto res = link(son_, {{"related_id", head_}, {"relation", "父"}, {"create_reverse", false}});
  // With create_reverse false no reverse row is made, reported as a null reverse_id, and the
  // newest row is the stated link.
  ASSERT_EQ(res.status, 200);
  EXPECT_TRUE(res.json["reverse_id"].is_null());
  EXPECT_EQ(links().back(), pair(son_, head_, "父"));
}

TEST_P(FamilyLinksApiTest, BadLinksAreRefusedAndWriteNothing) {
  // The resident is put in the bin by setting deleted_at, so it must count as missing whether it
  // is the source or the target of a link.
  auto binned = resident(hh_, "回收", "子", "男");
  {
    auto conn = api().db().scope();
    conn->execute("UPDATE residents SET deleted_at='2024-01-01' WHERE id=%s", {binned});
  }
  struct Case {
    std::string what;
    int64_t a;
    Json body;
    int status;
    std::string detail;
  };
  // A blank relation is trimmed to empty and refused. A missing relation field fails validation
  // with 422, whose detail is not compared because the empty string skips that check.
  const Case cases[] = {
      {"blank relation", head_, {{"related_id", wife_}, {"relation", "  "}}, 400, "请选择关系"},
      {"to oneself", head_, {{"related_id", head_}, {"relation", "子"}}, 400, "不能关联自己"},
      {"unknown related", head_, {{"related_id", 999999}, {"relation", "子"}}, 404, "居民不存在"},
      {"related in the bin",
       head_,
       {{"related_id", binned}, {"relation", "子"}},
       404,
       "居民不存在"},
      {"from the bin", binned, {{"related_id", head_}, {"relation", "父"}}, 404, "居民不存在"},
      {"no relation", head_, {{"related_id", wife_}}, 422, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = link(c.a, c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // A viewer may not link at all; together with the cases above, no row must exist afterwards.
  EXPECT_EQ(api()
                .post("/api/residents/" + id(head_) + "/family-links",
                      {{"related_id", wife_}, {"relation", "妻"}}, api().viewer_token())
                .status,
            403);
  EXPECT_TRUE(links().empty());
}

TEST_P(FamilyLinksApiTest, RemovingALinkTakesItsReverseUnlessAskedNotTo) {
  auto first = link(head_, {{"related_id", wife_}, {"relation", "妻"}}).json["id"];
  auto second = link(head_, {{"related_id", son_}, {"relation", "子"}}).json["id"];
  // also_reverse=false deletes only head→wife, so wife→head 夫 is left alone.
  EXPECT_EQ(api().del("/api/family-links/" + id(first) + "?also_reverse=false", token_).status,
            200);
  EXPECT_EQ(links(), (std::vector<std::string>{pair(wife_, head_, "夫"), pair(head_, son_, "子"),
                                               pair(son_, head_, "父")}));
  // By default the reverse goes too, leaving only the lone 夫 row; a second delete of the same id
  // gives 404.
  EXPECT_EQ(api().del("/api/family-links/" + id(second), token_).status, 200);
  EXPECT_EQ(links(), std::vector<std::string>{pair(wife_, head_, "夫")});
  auto gone = api().del("/api/family-links/" + id(second), token_);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.json["detail"], "关联不存在");
}

TEST_P(FamilyLinksApiTest, TheFamilyViewGroupsLinksAndInfersTheRest) {
  // The wife's view: nothing linked, everything inferred from the relations to the head.
  auto wife = family(wife_, token_);
  EXPECT_EQ(group(wife, "配偶"), std::vector<std::string>{"张大:夫"});
  EXPECT_EQ(group(wife, "子女"), std::vector<std::string>{"张小:子"});
  EXPECT_TRUE(group(wife, "其他").empty()) << "儿媳 gives nothing from the wife's side";
  for (const char* key : {"配偶", "父母", "子女", "孙子女", "兄弟姐妹", "其他"}) {
    EXPECT_TRUE(wife["groups"].contains(key)) << key;
  }
  // Inferred entries say where they came from through via and have no link id.
  EXPECT_EQ(wife["groups"]["配偶"][0]["via"], "与户主关系");
  EXPECT_TRUE(wife["groups"]["配偶"][0]["link_id"].is_null());

  // The son's view: the head is his father, the head's wife his mother; 儿媳 gives nothing.
  auto son = family(son_, token_);
  // Parents come in the order 张大 then 李芳. total_linked equals inferred_count, so it counts
  // inferred people even when nothing is linked.
  EXPECT_EQ(group(son, "父母"), (std::vector<std::string>{"张大:父", "李芳:母"}));
  EXPECT_EQ(son["inferred_count"], 2);
  EXPECT_EQ(son["total_linked"], 2);

  // The head's view with a link to his son, whose daughter is linked to him: she is found
  // through the son; the daughter-in-law is inferred as 其他.
  ASSERT_EQ(link(head_, {{"related_id", son_}, {"relation", "子"}}).status, 200);
  ASSERT_EQ(link(son_, {{"related_id", grandchild_}, {"relation", "女"}}).status, 200);
  auto head = family(head_, token_);
  // The linked son is not listed a second time by inference. The granddaughter is reached through
  // his link, with via naming him.
  EXPECT_EQ(group(head, "子女"), std::vector<std::string>{"张小:子"});
  EXPECT_EQ(group(head, "孙子女"), std::vector<std::string>{"张孙:孙女"});
  EXPECT_EQ(head["groups"]["孙子女"][0]["via"], "张小");
  EXPECT_EQ(group(head, "其他"), std::vector<std::string>{"王媳:其他"});
  EXPECT_EQ(group(head, "配偶"), std::vector<std::string>{"李芳:妻"});
  // links lists only the head's own link, not the son→granddaughter one. The totals count son,
  // granddaughter, in-law and wife: four in all, three of them inferred.
  EXPECT_EQ(head["links"].size(), 1u);
  EXPECT_EQ(head["links"][0]["person"]["name"], "张小");
  EXPECT_EQ(head["total_linked"], 4);
  EXPECT_EQ(head["inferred_count"], 3);
  // Candidates are the four other household members. The son is flagged as already linked, and the
  // wife is offered 妻 from her relation to the head.
  ASSERT_EQ(head["candidates"].size(), 4u);
  EXPECT_EQ(head["candidates"][1]["name"], "张小");
  EXPECT_TRUE(head["candidates"][1]["already_linked"]);
  EXPECT_EQ(head["candidates"][0]["suggested_relation"], "妻");
  EXPECT_EQ(head["relation_options"].size(), 10u);

  // Linked directly, the granddaughter is shown once, as the link says.
  ASSERT_EQ(link(head_, {{"related_id", grandchild_}, {"relation", "孙女"}}).status, 200);
  // Once linked directly, the granddaughter appears once with inferred false instead of through
  // the son.
  head = family(head_, token_);
  EXPECT_EQ(group(head, "孙子女"), std::vector<std::string>{"张孙:孙女"});
  EXPECT_FALSE(head["groups"]["孙子女"][0]["inferred"]);

  EXPECT_EQ(api().get("/api/residents/999999/family", token_).json["detail"], "居民不存在");
}

TEST_P(FamilyLinksApiTest, TheFamilyViewMasksNumbersForThoseWhoMayNotSeeThem) {
  struct Case {
    std::string who, token, query;
    bool plain;
  };
  // A staff token sees plain numbers unless the query says online=false. A viewer always gets them
  // masked.
  const Case cases[] = {
      {"staff", api().staff_token(), "", true},
      {"staff offline", api().staff_token(), "?online=false", false},
      {"viewer", api().viewer_token(), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto res = api().get("/api/residents/" + id(wife_) + "/family" + c.query, c.token);
    ASSERT_EQ(res.status, 200);
    for (const Json& p : {res.json["person"], res.json["groups"]["配偶"][0]}) {
      // Both the person and the inferred spouse entry are checked, so masking covers nested
      // entries too.
      EXPECT_EQ(p["id_card"] == "430102199001011234", c.plain) << p["id_card"];
      EXPECT_EQ(p["phone"] == "13812345678", c.plain) << p["phone"];
    }
  }
}

TEST_P(FamilyLinksApiTest, SuggestionsForOneResidentAreListedThenWritten) {
  const std::string path = "/api/residents/" + id(son_) + "/family-links/smart-suggest";
  // Without apply the call only previews: the son's 长子 relation yields 父 to the head and 母 to the
  // wife, and no rows are written.
  auto preview = api().post(path, Json::object(), token_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(preview.json["count"], 2);
  EXPECT_FALSE(preview.json["applied"]);
  EXPECT_EQ(preview.json["suggestions"][0]["relation"], "父");
  EXPECT_EQ(preview.json["suggestions"][0]["my_relation_to_head"], "长子");
  EXPECT_TRUE(links().empty());

  // created counts suggestions, not rows: two suggestions write four rows, each with its reverse.
  auto applied = api().post(path + "?apply=true", Json::object(), token_);
  ASSERT_EQ(applied.status, 200);
  EXPECT_EQ(applied.json["created"], 2);
  EXPECT_EQ(links(), (std::vector<std::string>{pair(son_, head_, "父"), pair(head_, son_, "子"),
                                               pair(son_, wife_, "母"), pair(wife_, son_, "子")}));
  // Once written, the same pairs are no longer suggested.
  EXPECT_EQ(api().post(path, Json::object(), token_).json["count"], 0);
}

TEST_P(FamilyLinksApiTest, SuggestionsForAHousehold) {
  {
    auto conn = api().db().scope();
    // Changing the head's relation to 本人 checks that 本人 is also read as the head.
    conn->execute("UPDATE residents SET relation='本人' WHERE id=%s", {head_});
  }
  const std::string path = "/api/households/" + id(hh_) + "/family-links/suggest-from-relations";
  auto preview = api().post(path, Json::object(), token_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  // 本人 reads as the head: head<->wife, head<->son, head->in-law, head->granddaughter,
  // wife<->son.
  EXPECT_EQ(preview.json["count"], 8);
  EXPECT_TRUE(links().empty());

  // apply=1 is accepted like apply=true. Only five of the eight previewed suggestions are created,
  // because each write also makes the reverse that a later suggestion would have made.
  auto applied = api().post(path + "?apply=1", Json::object(), token_);
  ASSERT_EQ(applied.status, 200);
  EXPECT_EQ(applied.json["created"], 5);
  EXPECT_EQ(applied.json["count"], 5) << "the reverse links are there when the other's turn comes";
  EXPECT_EQ(links().size(), 10u);
  // Running it again creates nothing, as every pair already has its link.
  EXPECT_EQ(api().post(path + "?apply=1", Json::object(), token_).json["created"], 0);

  // A household whose head has died has nobody to infer from.
  {
    auto conn = api().db().scope();
    // With the head marked dead, nobody is left to infer from, and the request is refused.
    conn->execute("UPDATE residents SET life_status='去世' WHERE id=%s", {head_});
  }
  auto refused = api().post(path, Json::object(), token_);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["detail"], "本户未找到关系为户主的成员");
  // An unknown household also gives 400 rather than 404.
  EXPECT_EQ(api()
                .post("/api/households/999999/family-links/suggest-from-relations", Json::object(),
                      token_)
                .status,
            400);
}

ORVEL_API_TEST_SUITE(FamilyLinksApiTest);

}  // namespace
}  // namespace orvel::testing
