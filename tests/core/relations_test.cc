// The relation vocabulary: how free-text relations to the head read, what two members are to
// each other by them, and what a link reads as from its other end.

#include "base/relations.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

// Each free-text relation to the head is read by norm_head_rel into one class. Surrounding blanks
// are trimmed, and blank text gives "". Text naming no relative, such as 朋友, also gives "", while
// listed kin outside the close family give 其他.
TEST(RelationsTest, RelationsToTheHeadReadAsTheirClass) {
  struct Case {
    const char* text;
    const char* normal;
  };
  // The cases fix which rule wins when a term contains several known words. 侄子 gives 侄 although it
  // contains 子. 长孙女 gives 孙女 while 长孙 gives 孙子. 孙女之婿 gives 孙女婿 rather than 孙女.
  const Case cases[] = {
      // The table of usual words.
      {"户主", "户主"},
      {"本人", "户主"},
      {" 户主 ", "户主"},
      {"配偶", "配偶"},
      {"妻", "配偶"},
      {"妻子", "配偶"},
      {"夫", "配偶"},
      {"丈夫", "配偶"},
      {"子", "子"},
      {"儿子", "子"},
      {"长子", "子"},
      {"次子", "子"},
      {"三子", "子"},
      {"养子", "子"},
      {"继子", "子"},
      {"女", "女"},
      {"女儿", "女"},
      {"长女", "女"},
      {"次女", "女"},
      {"三女", "女"},
      {"养女", "女"},
      {"继女", "女"},
      {"父", "父"},
      {"父亲", "父"},
      {"继父", "父"},
      {"公公", "父"},
      {"岳父", "父"},
      {"母", "母"},
      {"母亲", "母"},
      {"继母", "母"},
      {"婆婆", "母"},
      {"岳母", "母"},
      {"兄弟", "兄弟"},
      {"兄", "兄弟"},
      {"弟", "兄弟"},
      {"姐妹", "姐妹"},
      {"姐", "姐妹"},
      {"妹", "姐妹"},
      {"孙子", "孙子"},
      {"孙女", "孙女"},
      {"外孙", "外孙"},
      {"外孙女", "外孙女"},
      {"孙媳", "孙媳"},
      {"孙女婿", "孙女婿"},
      {"儿媳", "儿媳"},
      {"女婿", "女婿"},
      {"侄", "侄"},
      {"侄女", "侄女"},
      {"外甥", "外甥"},
      {"外甥女", "外甥女"},
      {"伯父", "其他"},
      {"叔父", "其他"},
      {"姑母", "其他"},
      {"舅父", "其他"},
      {"姨母", "其他"},
      {"家属", "其他"},
      {"非亲属", "其他"},
      {"其他", "其他"},
      // Terms whose characters name a closer relative than they are.
      {"侄子", "侄"},
      {"侄儿", "侄"},
      {"外甥子", "外甥"},
      {"姐夫", "其他"},
      {"妹夫", "其他"},
      {"嫂子", "其他"},
      {"弟媳", "其他"},
      {"弟妹", "其他"},
      {"祖父", "其他"},
      {"祖母", "其他"},
      {"外祖父", "其他"},
      {"外祖母", "其他"},
      {"姑父", "其他"},
      {"姨父", "其他"},
      {"伯母", "其他"},
      {"婶婶", "其他"},
      {"舅母", "其他"},
      // Read by the words they contain, first rule first.
      {"", ""},
      {"  ", ""},
      {"原户主", "户主"},
      {"前妻", "配偶"},
      {"配偶（再婚）", "配偶"},
      {"外孙子", "外孙"},
      {"二外孙女", "外孙女"},
      {"长孙媳", "孙媳"},
      {"孙女之婿", "孙女婿"},
      {"长孙女", "孙女"},
      {"长孙", "孙子"},
      {"大儿媳", "儿媳"},
      {"二女婿", "女婿"},
      {"养父亲", "父"},
      {"养母亲", "母"},
      {"小女", "女"},
      {"小儿子", "子"},
      {"堂兄", "兄弟"},
      {"表弟", "兄弟"},
      {"堂姐", "姐妹"},
      {"表妹", "姐妹"},
      {"朋友", ""},
      {"租户", ""},
  };
  // EXPECT_EQ keeps checking after a failure, and the input text goes into the message so the
  // failing row is named.
  for (const auto& c : cases) {
    EXPECT_EQ(norm_head_rel(c.text), c.normal) << c.text;
  }
}

// infer_relation_by_head gives what other is to me, with both given by their relation to the head
// and gender being other's gender. For example, the head's 父亲 sees a male head as 子, and the
// head's 长子 sees the head's 妻子 as 母. With gender empty a spouse reads as 配偶 and other kin take the
// male form (长子 sees the head as 父). 父亲 and 母亲 read each other as 配偶 even with gender given.
TEST(RelationsTest, MembersAreInferredFromTheirRelationsToTheHead) {
  struct Case {
    const char *me, *other, *gender;
    std::optional<std::string> result;
  };
  // An empty optional means no relation follows. This happens for two members with the same
  // relation (户主/户主, 父亲/父亲), an empty or unrecognised relation, or pairs the rules do not join,
  // such as the head's 妻子 and 兄, or 长子 and 儿媳.
  const std::optional<std::string> none;
  // The head sees 儿媳, 女婿, 孙媳, 侄 and 外甥 members as 其他, but a member whose own class is 其他, such as
  // 家属, gives none.
  const Case cases[] = {
      {"户主", "妻子", "女", "妻"},       {"户主", "配偶", "男", "夫"},
      {"户主", "配偶", "", "配偶"},       {"户主", "长子", "男", "子"},
      {"户主", "女儿", "女", "女"},       {"户主", "父亲", "男", "父"},
      {"户主", "母亲", "女", "母"},       {"户主", "弟", "男", "兄弟"},
      {"户主", "姐", "女", "姐妹"},       {"户主", "孙子", "男", "孙子"},
      {"户主", "孙女", "女", "孙女"},     {"户主", "外孙", "男", "外孙"},
      {"户主", "外孙女", "女", "外孙女"}, {"户主", "儿媳", "女", "其他"},
      {"户主", "女婿", "男", "其他"},     {"户主", "孙媳", "女", "其他"},
      {"户主", "孙女婿", "男", "其他"},   {"户主", "侄子", "男", "其他"},
      {"户主", "侄女", "女", "其他"},     {"户主", "外甥", "男", "其他"},
      {"户主", "外甥女", "女", "其他"},   {"户主", "家属", "女", none},
      {"户主", "户主", "男", none},       {"妻子", "户主", "男", "夫"},
      {"妻子", "户主", "女", "妻"},       {"妻子", "户主", "", "配偶"},
      {"妻子", "长子", "男", "子"},       {"妻子", "女", "女", "女"},
      {"妻子", "公公", "男", "父"},       {"妻子", "婆婆", "女", "母"},
      {"妻子", "兄", "男", none},         {"长子", "户主", "男", "父"},
      {"长子", "户主", "女", "母"},       {"长子", "妻子", "女", "母"},
      {"长子", "户主", "", "父"},         {"次女", "长子", "男", "兄弟"},
      {"长子", "次女", "女", "姐妹"},     {"长子", "女", "", "兄弟"},
      {"长子", "儿媳", "女", none},       {"父亲", "户主", "男", "子"},
      {"父亲", "户主", "女", "女"},       {"母亲", "户主", "", "子"},
      {"父亲", "母亲", "女", "配偶"},     {"母亲", "父亲", "男", "配偶"},
      {"父亲", "父亲", "男", none},       {"弟", "户主", "女", "姐妹"},
      {"弟", "姐", "女", "姐妹"},         {"妹", "兄", "男", "兄弟"},
      {"妹", "子", "男", none},           {"儿媳", "户主", "男", none},
      {"儿媳", "长子", "男", none},       {"", "户主", "男", none},
      {"朋友", "户主", "男", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(infer_relation_by_head(c.me, c.other, c.gender), c.result)
        << c.me << " / " << c.other << " / " << c.gender;
  }
}

// inverse_relation turns what related is to self into what self is to related, choosing the form
// by self's gender: 父 with a female self gives 女, and 妻 with a male self gives 夫. An unknown self
// gives 父 for 子, 子 for 父, 女 for 母 and 兄弟 for 姐妹. 配偶 stays 配偶 when both spouses share a gender or
// self is unknown. 孙子 and unknown words give 其他.
TEST(RelationsTest, InverseRelationsByGender) {
  struct Case {
    const char *relation, *self, *related, *inverse;
  };
  const Case cases[] = {
      {"妻", "男", "女", "夫"},     {"配偶", "男", "男", "配偶"}, {"夫", "女", "男", "妻"},
      {"配偶", "女", "女", "配偶"}, {"配偶", "", "女", "配偶"},   {"配偶", "男", "", "夫"},
      {"子", "男", "", "父"},       {"女", "女", "", "母"},       {"子", "", "", "父"},
      {"父", "男", "", "子"},       {"父", "女", "", "女"},       {"父", "", "", "子"},
      {"母", "男", "", "子"},       {"母", "女", "", "女"},       {"母", "", "", "女"},
      {"兄弟", "女", "", "姐妹"},   {"姐妹", "男", "", "兄弟"},   {"姐妹", "", "", "兄弟"},
      {"孙子", "男", "", "其他"},   {"邻居", "女", "", "其他"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inverse_relation(c.relation, c.self, c.related), c.inverse)
        << c.relation << " / " << c.self << " / " << c.related;
  }
  // Read from the other end twice, a link is what it was, whatever the first resident's gender
  // (the related one has the gender the relation names; two spouses of one gender are 配偶).
  struct Stated {
    const char *relation, *related;
  };
  // Each relation is paired with the gender it names for the related member; self then runs over
  // both genders.
  const Stated stated[] = {{"妻", "女"}, {"夫", "男"}, {"子", "男"},   {"女", "女"},
                           {"父", "男"}, {"母", "女"}, {"兄弟", "男"}, {"姐妹", "女"}};
  for (const auto& link : stated) {
    for (const char* self : {"男", "女"}) {
      // Only the spouse pairs where self shares the related gender are skipped; kin links are
      // checked for both genders.
      if (is_spouse_rel(link.relation) && std::string(self) == link.related) continue;
      // Example: 父 with a female self gives 女; read from the father's end, 女 with a male self
      // gives 父 again.
      std::string back = inverse_relation(link.relation, self, link.related);
      EXPECT_EQ(inverse_relation(back, link.related, self), link.relation)
          << link.relation << " of a " << self << " reads back as " << back;
    }
  }
}

// group_key folds relations into coarse groups. 夫 and 妻 join 配偶, and 孙, 外孙女 and even 孙女婿 join 孙子女.
// Empty or unknown text such as 舅舅 falls to 其他.
TEST(RelationsTest, FamilyGroups) {
  struct Case {
    const char *relation, *group;
  };
  const Case cases[] = {{"配偶", "配偶"},     {"夫", "配偶"},       {"妻", "配偶"},
                        {"父", "父母"},       {"母", "父母"},       {"子", "子女"},
                        {"女", "子女"},       {"孙", "孙子女"},     {"外孙女", "孙子女"},
                        {"孙女婿", "孙子女"}, {"兄弟", "兄弟姐妹"}, {"姐妹", "兄弟姐妹"},
                        {"其他", "其他"},     {"", "其他"},         {"舅舅", "其他"}};
  for (const auto& c : cases) EXPECT_EQ(group_key(c.relation), c.group) << c.relation;
}

}  // namespace
}  // namespace orvel
