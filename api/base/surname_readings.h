#pragma once
// Surnames whose reading differs from the everyday reading of their characters (单 is dān in
// words, Shàn as a surname): the transliteration knows only the everyday one.

#include <string_view>
#include <vector>

namespace orvel {

struct SurnameReading {
  std::string_view surname;                 // one or two characters, UTF-8
  std::vector<std::string_view> syllables;  // one per character, lower-case ASCII
};

// The surname that name begins with and its reading, the longer surname first (长孙 before
// 长); nullptr when the name begins with none of them.
const SurnameReading* surname_reading(std::string_view name);

}  // namespace orvel
