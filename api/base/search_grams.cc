#include "base/search_grams.h"

#include <algorithm>
#include <set>

#include "base/text.h"

namespace orvel {

namespace {

enum class CharClass { number, ascii, ideograph, other };

// Printable ASCII compares to itself alone, case aside, under every collation either database
// uses; so does a CJK ideograph, and neither ever equals the other.
CharClass class_of(const std::string& c) {
  if (c.size() == 1) {
    char ch = c[0];
    if ((ch >= '0' && ch <= '9') || ch == 'x' || ch == 'X') return CharClass::number;
    return ch >= 0x20 && ch <= 0x7E ? CharClass::ascii : CharClass::other;
  }
  if (c.size() != 3) return CharClass::other;
  uint32_t code = (static_cast<uint32_t>(c[0] & 0x0F) << 12) |
                  (static_cast<uint32_t>(c[1] & 0x3F) << 6) | static_cast<uint32_t>(c[2] & 0x3F);
  bool unified = code >= 0x4E00 && code <= 0x9FFF;
  bool extension_a = code >= 0x3400 && code <= 0x4DBF;
  return unified || extension_a ? CharClass::ideograph : CharClass::other;
}

// The characters with ASCII case folded; nothing when one of them is outside the kind's set:
// digits and x for numbers, printable ASCII and ideographs for words.
std::optional<std::vector<std::string>> folded(std::string_view text, GramKind kind) {
  auto chars = utf8_chars(text);
  for (auto& c : chars) {
    CharClass cls = class_of(c);
    if (cls == CharClass::other) return std::nullopt;
    if (kind == GramKind::numbers && cls != CharClass::number) return std::nullopt;
    if (cls != CharClass::ideograph) c = to_lower_ascii(c);
  }
  return chars;
}

size_t gram_length(GramKind kind) {
  return kind == GramKind::words ? 2 : 3;
}

std::string joined(const std::vector<std::string>& chars, size_t from, size_t n) {
  std::string out;
  for (size_t i = from; i < from + n; ++i) out += chars[i];
  return out;
}

}  // namespace

std::vector<std::string> grams_of(std::string_view value, GramKind kind) {
  if (value.empty()) return {};
  auto chars = folded(value, kind);
  if (!chars) return {""};
  std::set<std::string> grams;
  size_t longest = gram_length(kind);
  for (size_t n = kind == GramKind::words ? 1 : longest; n <= longest; ++n) {
    for (size_t i = 0; i + n <= chars->size(); ++i) grams.insert(joined(*chars, i, n));
  }
  return {grams.begin(), grams.end()};
}

std::optional<std::vector<std::string>> gram_probes(std::string_view q, GramKind kind) {
  auto chars = folded(q, kind);
  if (!chars) {
    // A number of digits and x alone cannot hold a q with any other printable ASCII character
    // or ideograph: only the numbers the index could not fold may.
    if (kind == GramKind::numbers && folded(q, GramKind::words)) return std::vector<std::string>{""};
    return std::nullopt;
  }
  if (chars->empty()) return std::nullopt;
  size_t n = gram_length(kind);
  if (chars->size() < n) {
    if (kind == GramKind::numbers) return std::nullopt;
    n = chars->size();
  }
  // The last piece first: numbers begin with what a county's share (an area's code and a birth
  // year, a carrier's prefix) and names with a surname, and end with what few share. Then the
  // pieces before it that do not overlap it, or the first one when q is too short for them:
  // a whole identity number's last three digits name thousands of a county's residents, all
  // three pieces a handful.
  constexpr size_t kMostProbes = 3;
  std::vector<std::string> probes;
  auto add = [&](size_t from) {
    auto piece = joined(*chars, from, n);
    if (std::find(probes.begin(), probes.end(), piece) == probes.end()) probes.push_back(piece);
  };
  size_t last = chars->size() - n;
  add(last);
  for (size_t end = last; probes.size() < kMostProbes && end >= n; end -= n) add(end - n);
  if (probes.size() == 1 && last > 0) add(0);
  return probes;
}

}  // namespace orvel
