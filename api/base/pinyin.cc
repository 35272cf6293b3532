#include "base/pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "base/surname_readings.h"

namespace orvel {

namespace {

// A syllable as it is typed; typed_v is the spelling with v for ü, empty when there was no ü.
struct Syllable {
  std::string typed, typed_v;
};

// The lower-case ASCII letters of text, nothing else (ICU leaves marks it has no rule for).
std::string ascii_letters(const icu::UnicodeString& text) {
  std::string utf8, out;
  text.toUTF8String(utf8);
  for (char c : utf8) {
    if (c >= 'a' && c <= 'z') out += c;
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_u_umlaut(UChar32 c) {
  switch (c) {
    case 0x00FC:
    case 0x00DC:  // ü Ü
    case 0x01D6:
    case 0x01D8:
    case 0x01DA:
    case 0x01DC:  // ǖ ǘ ǚ ǜ
    case 0x01D5:
    case 0x01D7:
    case 0x01D9:
    case 0x01DB:  // Ǖ Ǘ Ǚ Ǜ
      return true;
    default:
      return false;
  }
}

// ICU's transliterators take long to build (a third of a second) and are not safe to share
// between threads: one pair, built on first use, behind a lock. Every Chinese character is
// transliterated once per process; a county's names use a few thousand.
class Transliteration {
 public:
  static Transliteration& instance() {
    static Transliteration one;
    return one;
  }

  Syllable han(UChar32 c) {
    std::lock_guard lock(mutex_);
    auto found = cache_.find(c);
    if (found != cache_.end()) return found->second;
    icu::UnicodeString latin(c);
    han_latin_->transliterate(latin);
    icu::UnicodeString as_v;
    bool had_umlaut = false;
    for (int32_t i = 0; i < latin.length(); i = latin.moveIndex32(i, 1)) {
      UChar32 ch = latin.char32At(i);
      int32_t next = latin.moveIndex32(i, 1);
      if (is_u_umlaut(ch)) {
        as_v.append(UChar32{'v'});
        had_umlaut = true;
      } else if ((ch == 'u' || ch == 'U') && next < latin.length() &&
                 latin.char32At(next) == 0x0308) {
        as_v.append(UChar32{'v'});
        had_umlaut = true;
        i = next;  // the combining diaeresis belongs to the v
      } else {
        as_v.append(ch);
      }
    }
    Syllable syllable{to_ascii(latin), had_umlaut ? to_ascii(as_v) : std::string()};
    if (syllable.typed_v == syllable.typed) syllable.typed_v.clear();
    cache_.emplace(c, syllable);
    return syllable;
  }

  std::string letters(const icu::UnicodeString& run) {
    std::lock_guard lock(mutex_);
    return to_ascii(run);
  }

 private:
  Transliteration() {
    UErrorCode status = U_ZERO_ERROR;
    han_latin_.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    to_ascii_.reset(
        icu::Transliterator::createInstance("Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !han_latin_ || !to_ascii_) {
      throw std::runtime_error(std::string("ICU 拼音转写不可用：") + u_errorName(status));
    }
  }

  std::string to_ascii(icu::UnicodeString text) {
    to_ascii_->transliterate(text);
    return ascii_letters(text);
  }

  std::mutex mutex_;
  std::unique_ptr<icu::Transliterator> han_latin_, to_ascii_;
  std::unordered_map<UChar32, Syllable> cache_;
};

// The syllables of text: a Chinese character is one, a run of other letters is one, anything
// else (digits, dots, blanks) only separates.
std::vector<Syllable> syllables_of(std::string_view text) {
  auto& transliteration = Transliteration::instance();
  std::vector<Syllable> out;
  icu::UnicodeString run;
  auto end_run = [&] {
    if (run.isEmpty()) return;
    if (auto letters = transliteration.letters(run); !letters.empty()) out.push_back({letters, ""});
    run.remove();
  };
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    UChar32 c = unicode.char32At(i);
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(c, &status) == USCRIPT_HAN) {
      end_run();
      if (auto syllable = transliteration.han(c); !syllable.typed.empty()) {
        out.push_back(syllable);
      }
    } else if (u_isalpha(c)) {
      run.append(c);
    } else {
      end_run();
    }
  }
  end_run();
  return out;
}

// The readings of syllables after the leading ones: as typed with u, and with v where ü was.
std::vector<std::vector<std::string>> typings(const std::vector<std::string>& leading,
                                              const std::vector<Syllable>& syllables) {
  std::vector<std::string> with_u = leading, with_v = leading;
  bool any_v = false;
  for (const auto& s : syllables) {
    with_u.push_back(s.typed);
    with_v.push_back(s.typed_v.empty() ? s.typed : s.typed_v);
    any_v = any_v || !s.typed_v.empty();
  }
  if (any_v) return {with_u, with_v};
  return {with_u};
}

std::string cut(std::string key) {
  if (key.size() > kPinyinKeyMax) key.resize(kPinyinKeyMax);
  return key;
}

}  // namespace

std::vector<std::vector<std::string>> pinyin_readings(std::string_view name) {
  std::set<std::vector<std::string>> readings;
  auto add = [&](std::vector<std::vector<std::string>> more) {
    for (auto& reading : more) {
      if (!reading.empty()) readings.insert(std::move(reading));
    }
  };
  add(typings({}, syllables_of(name)));
  if (const auto* surname = surname_reading(name)) {
    std::vector<std::string> leading(surname->syllables.begin(), surname->syllables.end());
    add(typings(leading, syllables_of(name.substr(surname->surname.size()))));
  }
  return {readings.begin(), readings.end()};
}

std::vector<std::string> pinyin_keys(std::string_view name) {
  std::set<std::string> keys;
  for (const auto& reading : pinyin_readings(name)) {
    for (size_t from = 0; from < reading.size(); ++from) {
      std::string whole, initials;
      for (size_t i = from; i < reading.size(); ++i) {
        if (whole.size() < kPinyinKeyMax) whole += reading[i];
        initials += reading[i][0];
      }
      keys.insert(cut(whole));
      keys.insert(cut(initials));
    }
  }
  return {keys.begin(), keys.end()};
}

std::optional<std::string> pinyin_query(std::string_view q) {
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    char c = q[i];
    if (c >= 'a' && c <= 'z') {
      out += c;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ' || c == '\t') {
      continue;
    } else if (q.substr(i, 3) == "\u3000") {  // the ideographic blank of Chinese input
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return cut(std::move(out));
}

}  // namespace orvel
