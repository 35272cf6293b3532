/*
 * Keeps a fixed table of surnames that have their own reading and finds the one a name begins
 * with. The table is scanned in order and the result points into it.
 */
#include "base/surname_readings.h"

namespace orvel {

namespace {

// Two-character surnames first, so that the longer one wins.
const std::vector<SurnameReading>& readings() {
  // Built once on first use and never freed, so the pointers surname_reading returns stay valid
  // for the rest of the program. Each two-character surname comes before the single character it
  // starts with (长孙 before 长, 单于 before 单, 尉迟 before 尉).
  static const std::vector<SurnameReading> list = {
      {"长孙", {"zhang", "sun"}},
      {"尉迟", {"yu", "chi"}},
      {"万俟", {"mo", "qi"}},
      {"单于", {"chan", "yu"}},
      {"澹台", {"tan", "tai"}},
      {"单", {"shan"}},
      {"曾", {"zeng"}},
      {"区", {"ou"}},
      {"仇", {"qiu"}},
      {"解", {"xie"}},
      {"查", {"zha"}},
      {"朴", {"piao"}},
      {"覃", {"qin"}},
      {"盖", {"ge"}},
      {"乐", {"yue"}},
      {"缪", {"miao"}},
      {"尉", {"yu"}},
      {"翟", {"zhai"}},
      {"秘", {"bi"}},
      {"召", {"shao"}},
      {"繁", {"po"}},
      {"句", {"gou"}},
      {"阚", {"kan"}},
      {"员", {"yun"}},
      {"薄", {"bo"}},
      {"折", {"she"}},
      {"隗", {"wei"}},
      {"卜", {"bu"}},
      {"黑", {"he"}},
      {"长", {"chang"}},
      {"种", {"chong"}},
      {"宓", {"fu"}},
      {"缑", {"gou"}},
      {"眭", {"sui"}},
      {"能", {"nai"}},
      {"宿", {"su"}},
  };
  return list;
}

}  // namespace

const SurnameReading* surname_reading(std::string_view name) {
  for (const auto& reading : readings()) {
    // The first entry in table order wins, so "长孙明" gets 长孙, not 长. The comparison is bytewise on
    // UTF-8, and an empty name matches nothing.
    if (name.starts_with(reading.surname)) return &reading;
  }
  return nullptr;
}

}  // namespace orvel
