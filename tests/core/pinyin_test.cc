// The pinyin keys of names: which typed sounds find which names, and which must not.

#include "base/pinyin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvel {
namespace {

// What the search does with the keys: the query begins one of them.
bool finds(const std::string& q, const std::string& name) {
  auto query = pinyin_query(q);
  if (!query) return false;
  auto keys = pinyin_keys(name);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& key) { return key.starts_with(*query); });
}

TEST(PinyinKeys, WhichQueriesFindWhichNames) {
  struct Case {
    std::string name;
    std::vector<std::string> found_by, missed_by;
  };
  const Case cases[] = {
      {"张三",
       {"zs", "zhangsan", "zhang san", "ZhangSan", "ZS", "san", "s", "z", "zhangs", "zhan"},
       {"sz", "zsan2", "hang", "an", "zhangsi", "zss", "sanz", "张三"}},
      // The surname reads shan; the everyday reading dan stays findable.
      {"单田芳",
       {"stf", "shantianfang", "shan tian", "dtf", "dantianfang", "tf", "fang"},
       {"sty", "stfx", "tian fang x"}},
      // ü is typed as v or as u.
      {"吕布", {"lv", "lu", "lvbu", "lubu", "lb", "bu"}, {"lvv", "bl"}},
      {"女", {"nv", "nu"}, {"nuu"}},
      {"长孙无忌", {"zhangsunwuji", "zswj", "wuji", "swj"}, {"zhangsunwujii"}},
      {"曾小贤", {"zengxiaoxian", "zxx", "cxx", "xiaoxian"}, {"zxy"}},
      {"区志强", {"ouzhiqiang", "ozq", "qzq"}, {"ozz"}},
      // Latin letters run together as one syllable, whatever surrounds them.
      {"李Anna", {"lianna", "la", "anna", "a", "LiAnna"}, {"an na x", "nna"}},
      {"Tom Smith", {"tomsmith", "ts", "smith", "tom smith"}, {"omsmith", "mith"}},
      {"阿依古丽·买买提", {"ayiguli", "aygl", "maimaiti", "mmt"}, {"yiguliai"}},
      {"Émile", {"emile", "e"}, {"mile"}},
      {"", {}, {"a", "zs"}},
      {"123", {}, {"a", "123"}},
  };
  for (const auto& c : cases) {
    for (const auto& q : c.found_by) EXPECT_TRUE(finds(q, c.name)) << c.name << " by " << q;
    for (const auto& q : c.missed_by) EXPECT_FALSE(finds(q, c.name)) << c.name << " by " << q;
  }
}

TEST(PinyinKeys, OnlyLettersAndBlanksArePinyin) {
  struct Case {
    std::string q;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"zs", "zs"},
      {"Zhang San", "zhangsan"},
      {"\tzhang\xE3\x80\x80san ", "zhangsan"},  // the ideographic blank too
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"张", std::nullopt},
      {"zhang三", std::nullopt},
      {"zs1", std::nullopt},
      {"z_s", std::nullopt},
      {"%", std::nullopt},
      {std::string(150, 'a'), std::string(kPinyinKeyMax, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(pinyin_query(c.q), c.query) << c.q;
}

TEST(PinyinKeys, ReadingsOfPolyphonicSurnamesAndUmlauts) {
  using Readings = std::vector<std::vector<std::string>>;
  EXPECT_EQ(pinyin_readings("张三"), (Readings{{"zhang", "san"}}));
  EXPECT_EQ(pinyin_readings("单田芳"),
            (Readings{{"dan", "tian", "fang"}, {"shan", "tian", "fang"}}));
  EXPECT_EQ(pinyin_readings("吕"), (Readings{{"lu"}, {"lv"}}));
  // A surname table entry only reads the name's first characters.
  EXPECT_EQ(pinyin_readings("张单"), (Readings{{"zhang", "dan"}}));
  EXPECT_TRUE(pinyin_readings("·").empty());
}

TEST(PinyinKeys, LongNamesKeepTheirKeysShort) {
  std::string name;
  for (int i = 0; i < 60; ++i) name += "张";
  auto keys = pinyin_keys(name);
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) EXPECT_LE(key.size(), kPinyinKeyMax);
  EXPECT_TRUE(finds(std::string(60, 'z'), name));
}

}  // namespace
}  // namespace orvel
