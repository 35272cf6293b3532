#pragma once
// Family relations: the words a family link may hold, how a resident's free-text relation to
// the head of his household reads as one of a closed set, what two members of one household are
// to each other by their relations to the head, and what a link reads as from its other end.
// The only copy of this vocabulary: the server's family links and relation recalculation and
// the desktop client's forms all use it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The relations offered to users for a link, in the order shown.
extern const std::array<std::string_view, 10> DIRECT_RELATIONS;
extern const std::array<std::string_view, 2> CHILD_RELS;
extern const std::array<std::string_view, 2> PARENT_RELS;
extern const std::array<std::string_view, 3> SPOUSE_RELS;

bool is_child_rel(std::string_view relation);
bool is_parent_rel(std::string_view relation);
bool is_spouse_rel(std::string_view relation);

enum class Gender { kMale, kFemale, kUnknown };
// "男" male, "女" female, anything else unknown.
Gender gender_of(std::string_view text);

// 女 / 子 / 子, 母 / 父 / 父 and 姐妹 / 兄弟 / 兄弟 for a female, male and unknown gender.
std::string child_label(Gender g);
std::string parent_label(Gender g);
std::string sibling_label(Gender g);

// A relation to the head as one of 户主, 配偶, 子, 女, 父, 母, 兄弟, 姐妹, 孙子, 孙女, 外孙,
// 外孙女, 孙媳, 孙女婿, 儿媳, 女婿, 侄, 侄女, 外甥, 外甥女, 其他, or empty when the text is not
// understood: the trimmed text looked up in a table of the usual words, else read by the words
// it contains. Terms naming an in-law, an uncle or aunt, a grandparent or a nephew are in the
// table, so their characters (姐夫's 夫, 祖父's 父) never make them a closer relative.
std::string norm_head_rel(std::string_view relation);

// What `other` is to `me`, both members of one household, from their relations to its head and
// the other's gender; nothing when the two relations do not tell it.
std::optional<std::string> infer_relation_by_head(std::string_view my_relation,
                                                  std::string_view other_relation,
                                                  std::string_view other_gender);

// When B is A's `relation`, what A is to B, from A's (self) and B's (related) genders.
std::string inverse_relation(std::string_view relation, std::string_view self_gender,
                             std::string_view related_gender);

// The family view's group of a relation: 配偶, 父母, 子女, 孙子女, 兄弟姐妹 or 其他.
std::string group_key(std::string_view relation);
extern const std::array<std::string_view, 6> FAMILY_GROUPS;

}  // namespace orvel
