/*
 * Normalises free-text relations to a household head and derives relations between members from
 * them. norm_head_rel matches kNormalForms exactly and otherwise falls back to contained
 * characters. infer_relation_by_head combines two members' relations to the head, inverse_relation
 * turns a relation around, and group_key sorts a relation into FAMILY_GROUPS. Gender is read only
 * from 男 or 女.
 */
#include "base/relations.h"

#include <algorithm>
#include <initializer_list>

#include "base/text.h"

namespace orvel {

const std::array<std::string_view, 10> DIRECT_RELATIONS = {"配偶", "夫", "妻",   "子",   "女",
                                                           "父",   "母", "兄弟", "姐妹", "其他"};
const std::array<std::string_view, 2> CHILD_RELS = {"子", "女"};
const std::array<std::string_view, 2> PARENT_RELS = {"父", "母"};
const std::array<std::string_view, 3> SPOUSE_RELS = {"夫", "妻", "配偶"};
const std::array<std::string_view, 6> FAMILY_GROUPS = {"配偶",   "父母",     "子女",
                                                       "孙子女", "兄弟姐妹", "其他"};

namespace {

bool in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

template <size_t N>
bool in(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

struct NormalForm {
  std::string_view normal;
  std::initializer_list<std::string_view> texts;
};

// The usual words for each class. The last rows hold terms whose characters would mislead the
// reading by contained words below (姐夫 is no spouse, 侄子 no son, 祖父 no father).
const NormalForm kNormalForms[] = {
    {"户主", {"户主", "本人"}},
    {"配偶", {"配偶", "妻", "妻子", "夫", "丈夫"}},
    {"子", {"子", "儿子", "长子", "次子", "三子", "养子", "继子"}},
    {"女", {"女", "女儿", "长女", "次女", "三女", "养女", "继女"}},
    {"父", {"父", "父亲", "继父", "公公", "岳父"}},
    {"母", {"母", "母亲", "继母", "婆婆", "岳母"}},
    {"兄弟", {"兄弟", "兄", "弟"}},
    {"姐妹", {"姐妹", "姐", "妹"}},
    {"孙子", {"孙子"}},
    {"孙女", {"孙女"}},
    {"外孙", {"外孙"}},
    {"外孙女", {"外孙女"}},
    {"孙媳", {"孙媳"}},
    {"孙女婿", {"孙女婿"}},
    {"儿媳", {"儿媳"}},
    {"女婿", {"女婿"}},
    {"侄", {"侄", "侄子", "侄儿"}},
    {"侄女", {"侄女"}},
    {"外甥", {"外甥", "外甥子"}},
    {"外甥女", {"外甥女"}},
    {"其他", {"伯父",   "叔父", "姑母", "舅父", "姨母", "家属", "非亲属", "其他",
              "姐夫",   "妹夫", "嫂子", "弟媳", "弟妹", "祖父", "祖母",   "外祖父",
              "外祖母", "姑父", "姨父", "伯母", "婶婶", "舅母"}},
};

// The order matters because shorter words hide inside longer ones. 外孙 is tested before 孙, and
// every 孙 word before 女婿 and 子, so 孙女婿 stays 孙女婿 and 外孙女 stays 外孙女. 父 and 母 come before 女 and 子,
// so 父子 reads as 父.
std::string by_contained_words(std::string_view t) {
  if (t.empty()) return "";
  if (has(t, "户主")) return "户主";
  // Spouse characters next to 孙 name a grandchild's spouse, which the 孙 tests below classify.
  if ((has(t, "妻") || has(t, "夫") || has(t, "配偶")) && !has(t, "孙")) return "配偶";
  if (has(t, "外孙")) return has(t, "女") ? "外孙女" : "外孙";
  if (has(t, "孙")) {
    if (has(t, "媳")) return "孙媳";
    if (has(t, "婿")) return "孙女婿";
    return has(t, "女") ? "孙女" : "孙子";
  }
  if (has(t, "儿媳")) return "儿媳";
  if (has(t, "女婿")) return "女婿";
  if (has(t, "父")) return "父";
  if (has(t, "母")) return "母";
  if (has(t, "女")) return "女";
  if (has(t, "子")) return "子";
  if (has(t, "兄") || has(t, "弟")) return "兄弟";
  if (has(t, "姐") || has(t, "妹")) return "姐妹";
  return "";
}

std::string spouse_word(Gender g) {
  return g == Gender::kFemale ? "妻" : g == Gender::kMale ? "夫" : "配偶";
}

}  // namespace

bool is_child_rel(std::string_view relation) {
  return in(relation, CHILD_RELS);
}
bool is_parent_rel(std::string_view relation) {
  return in(relation, PARENT_RELS);
}
bool is_spouse_rel(std::string_view relation) {
  return in(relation, SPOUSE_RELS);
}

Gender gender_of(std::string_view text) {
  if (text == "男") return Gender::kMale;
  if (text == "女") return Gender::kFemale;
  return Gender::kUnknown;
}

std::string child_label(Gender g) {
  return g == Gender::kFemale ? "女" : "子";
}
std::string parent_label(Gender g) {
  return g == Gender::kFemale ? "母" : "父";
}
std::string sibling_label(Gender g) {
  return g == Gender::kFemale ? "姐妹" : "兄弟";
}

std::string norm_head_rel(std::string_view relation) {
  std::string t = trim(relation);
  for (const auto& form : kNormalForms) {
    // The first row with an exact match wins. Only text that matches no row falls back to
    // contained words, and empty or unknown text gives an empty string.
    if (in(t, form.texts)) return std::string(form.normal);
  }
  return by_contained_words(t);
}

std::optional<std::string> infer_relation_by_head(std::string_view my_relation,
                                                  std::string_view other_relation,
                                                  std::string_view other_gender) {
  std::string m = norm_head_rel(my_relation), o = norm_head_rel(other_relation);
  if (m.empty() || o.empty()) return std::nullopt;
  Gender g = gender_of(other_gender);
  if (m == "户主") {
    if (o == "配偶") return spouse_word(g);
    if (in(o, {"子", "女", "父", "母", "兄弟", "姐妹", "孙子", "孙女", "外孙", "外孙女"})) return o;
    // A daughter-in-law, son-in-law, grandchild's spouse, nephew or niece of the head is reported
    // to the head as 其他 rather than by its own word.
    if (in(o, {"儿媳", "女婿", "孙媳", "孙女婿", "侄", "侄女", "外甥", "外甥女"})) return "其他";
    return std::nullopt;
  }
  if (m == "配偶") {
    if (o == "户主") return spouse_word(g);
    if (in(o, {"子", "女", "父", "母"})) return o;
    return std::nullopt;
  }
  if (m == "子" || m == "女") {
    if (o == "户主" || o == "配偶") return parent_label(g);
    if (o == "子" || o == "女") return sibling_label(g);
    return std::nullopt;
  }
  if (m == "父" || m == "母") {
    if (o == "户主") return child_label(g);
    // Two parents of the head are each other's spouses; with one 父 and one 母, either order gives
    // 配偶.
    if ((m == "父" && o == "母") || (m == "母" && o == "父")) return "配偶";
    return std::nullopt;
  }
  if (m == "兄弟" || m == "姐妹") {
    // Siblings of the head are siblings of the head and of each other; any other pairing for a
    // sibling gives none.
    if (in(o, {"户主", "兄弟", "姐妹"})) return sibling_label(g);
  }
  return std::nullopt;
}

// relation is what the related person is to self, and the result is what self is to that person,
// worded by self's gender. Example: the related person is self's 子 and self is 女, so self is their
// 母.
std::string inverse_relation(std::string_view relation, std::string_view self_gender,
                             std::string_view related_gender) {
  Gender self = gender_of(self_gender), related = gender_of(related_gender);
  if (is_spouse_rel(relation)) {
    if (self == Gender::kMale) return related != Gender::kMale ? "夫" : "配偶";
    if (self == Gender::kFemale) return related != Gender::kFemale ? "妻" : "配偶";
    return "配偶";
  }
  if (is_child_rel(relation)) return parent_label(self);
  if (relation == "父") return child_label(self);
  if (relation == "母") return self == Gender::kMale ? "子" : "女";
  if (relation == "兄弟" || relation == "姐妹") return sibling_label(self);
  return "其他";
}

// Sorts a relation into one of FAMILY_GROUPS: 妻 into 配偶, 外孙女 into 孙子女, and 侄 or any unlisted word
// into 其他.
std::string group_key(std::string_view relation) {
  if (is_spouse_rel(relation)) return "配偶";
  if (is_parent_rel(relation)) return "父母";
  if (is_child_rel(relation)) return "子女";
  if (in(relation, {"孙子", "孙女", "外孙", "外孙女", "孙", "孙媳", "孙女婿"})) return "孙子女";
  if (relation == "兄弟" || relation == "姐妹") return "兄弟姐妹";
  return "其他";
}

}  // namespace orvel
