/*
 * Checks the masking of identity and phone numbers, and that the text helpers trim and count by
 * Unicode character.
 */
#include <gtest/gtest.h>

#include "base/masking.h"
#include "base/text.h"

namespace orvel {
namespace {

TEST(Masking, IdentityNumbersAndPhones) {
  struct Case {
    std::string value;
    bool plain;
    std::string id_card, phone;
  };
  // mask_phone keeps 3 leading and 4 trailing characters around ****, so 7 characters grow to 11.
  // mask_id_card keeps 4 and 4 and stars the middle. Phones of 6 characters or fewer and ID cards
  // of 8 or fewer stay whole, and plain shows everything.
  const Case cases[] = {
      {"430102199001011234", false, "4301**********1234", "430****1234"},
      {"430102199001011234", true, "430102199001011234", "430102199001011234"},
      {"13812345678", false, "1381***5678", "138****5678"},
      {"1234567", false, "1234567", "123****4567"},
      {"123456", false, "123456", "123456"},
      {"", false, "", ""},
      {"张三李四王五赵六", false, "张三李四王五赵六", "张三李****王五赵六"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask_id_card(c.value, c.plain), c.id_card) << c.value;
    EXPECT_EQ(mask_phone(c.value, c.plain), c.phone) << c.value;
  }
}

TEST(Text, TrimTakesUnicodeBlanks) {
  EXPECT_EQ(trim("\xE3\x80\x80 张三\t\xC2\xA0"), "张三");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(utf8_length("张三abc"), 5u);
  EXPECT_EQ(utf8_prefix("张三abc", 2), "张三");
}

}  // namespace
}  // namespace orvel
