#pragma once
// Pinyin keys of a person's name, so that a clerk who knows only the sound finds the person:
// "zs", "zhangsan" and "san" all find 张三.
//
// A name is read syllable by syllable: each Chinese character through ICU's Han-Latin
// transliteration, toneless and in lower case; each run of other letters ("Anna") as one
// syllable. A name may have several readings: ü is typed as either u or v (吕: lu, lv), and a
// surname the transliteration reads wrong (base/surname_readings.h) adds its surname reading
// (单田芳: dantianfang and shantianfang).
//
// Its keys are, for every reading and every syllable, the syllables from there to the end run
// together and their initials run together (张三: zhangsan, san, zs, s). A query matches a name
// when it is the beginning of one of its keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// Keys never grow past this many letters; a query is cut to it as well.
inline constexpr size_t kPinyinKeyMax = 100;

// The name's syllables in each of its readings: one list of lower-case ASCII syllables per
// reading, without repeats; empty for a name without letters or Chinese characters.
std::vector<std::vector<std::string>> pinyin_readings(std::string_view name);

// The name's keys, sorted and without repeats, each at most kPinyinKeyMax letters.
std::vector<std::string> pinyin_keys(std::string_view name);

// What a search text looks for in the keys: its letters in lower case, blanks removed, cut to
// kPinyinKeyMax. None unless the text has a letter and nothing but ASCII letters and blanks: a
// text with a Chinese character or a digit is no pinyin.
std::optional<std::string> pinyin_query(std::string_view q);

}  // namespace orvel
