/*
 * Derives birth date, gender and age from identity numbers and applies them to resident bodies.
 * parse_id_card works on the normalised number and feeds the three single-value getters and the
 * body step. server_age_from_id_card is a separate, looser reading over the trimmed text counted
 * in UTF-8 characters; row_age falls back to it after the birth-date field. Every function takes
 * today explicitly.
 */
#include "base/id_card.h"

#include <algorithm>

#include "base/text.h"

namespace orvel {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int number_of(std::string_view digits) {
  int v = 0;
  // Callers pass only text already checked to be digits; any other character would give a
  // meaningless value.
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// YYYYMMDD as a real calendar date.
std::optional<Date> read_yyyymmdd(std::string_view digits) {
  // The caller guarantees eight digits. For example, the two-digit year 85 of a 15-character
  // number arrives with 19 prefixed, as year 1985.
  Date d{number_of(digits.substr(0, 4)), number_of(digits.substr(4, 2)),
         number_of(digits.substr(6, 2))};
  if (!is_valid_date(d.year, d.month, d.day)) return std::nullopt;
  return d;
}

bool is_blank_json_text(const nlohmann::ordered_json& v) {
  return v.is_null() || (v.is_string() && trim(v.get<std::string>()).empty());
}

}  // namespace

std::string normalize_id_card(std::string_view text) {
  std::string trimmed = trim(text);
  std::string out;
  out.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == ' ') continue;
    // Matched before the case step, so the three bytes are skipped together rather than copied one
    // by one.
    if (std::string_view(trimmed).substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      i += kIdeographicSpace.size() - 1;
      continue;
    }
    char c = trimmed[i];
    // Only ASCII a-z changes case; every other byte, including those of multibyte UTF-8, is copied
    // unchanged.
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::optional<IdCardInfo> parse_id_card(std::string_view text, const Date& today) {
  std::string id = normalize_id_card(text);
  std::string birth_digits;
  char gender_digit = 0;
  if (id.size() == 18 && is_all_digits(std::string_view(id).substr(0, 17)) &&
      (is_digit(id[17]) || id[17] == 'X')) {
    birth_digits = id.substr(6, 8);
    gender_digit = id[16];
  } else if (id.size() == 15 && is_all_digits(id)) {
    birth_digits = "19" + id.substr(6, 6);
    gender_digit = id[14];
  } else {
    return std::nullopt;
  }
  auto birth = read_yyyymmdd(birth_digits);
  // Because a birth after today is refused, the age below is computed only from past dates.
  if (!birth || birth->year < 1900 || *birth > today) return std::nullopt;
  IdCardInfo info;
  info.birth_date = *birth;
  // An odd gender digit is male: 7 gives 男, 2 gives 女.
  info.gender = (gender_digit - '0') % 2 == 1 ? "男" : "女";
  info.age = std::max(0, full_years(*birth, today));
  return info;
}

std::string gender_from_id_card(std::string_view text, const Date& today) {
  auto info = parse_id_card(text, today);
  return info ? info->gender : std::string();
}

std::optional<Date> birth_date_from_id_card(std::string_view text, const Date& today) {
  auto info = parse_id_card(text, today);
  if (!info) return std::nullopt;
  return info->birth_date;
}

std::optional<int> age_from_id_card(std::string_view text, const Date& today) {
  auto info = parse_id_card(text, today);
  if (!info) return std::nullopt;
  return info->age;
}

int full_years(const Date& birth, const Date& today) {
  int age = today.year - birth.year;
  // Born 15 March and today 14 March, 24 years later: 24 less 1, because the birthday is still to
  // come, gives 23.
  if (today.month < birth.month || (today.month == birth.month && today.day < birth.day)) --age;
  return age;
}

std::optional<int> age_from_birth_text(std::string_view birth, const Date& today) {
  Date d;
  // utf8_prefix takes 10 characters, so text like "YYYY-MM-DD HH:MM:SS" is read by its date part.
  // Any other form fails.
  if (!parse_iso_date(utf8_prefix(birth, 10), &d)) return std::nullopt;
  return full_years(d, today);
}

std::optional<int> server_age_from_id_card(std::string_view id_card, const Date& today) {
  // Unlike parse_id_card, this does no normalisation: inner spaces and a lower-case x are kept.
  // Only the digits at the birth positions matter, so the check character is never examined.
  auto chars = utf8_chars(trim(id_card));
  std::string digits;
  if (chars.size() == 18) {
    // Each element is one UTF-8 character. A multibyte one makes digits longer than 8, which fails
    // the check below.
    for (size_t i = 6; i < 14; ++i) digits += chars[i];
  } else if (chars.size() == 15) {
    digits = "19";
    for (size_t i = 6; i < 12; ++i) digits += chars[i];
  }
  if (digits.size() != 8 || !is_all_digits(digits)) return std::nullopt;
  auto birth = read_yyyymmdd(digits);
  if (!birth) return std::nullopt;
  int age = full_years(*birth, today);
  // The 0-120 bound drops future births and implausible ages, which age_from_birth_text does not
  // do.
  if (age < 0 || age > 120) return std::nullopt;
  return age;
}

std::optional<int> row_age(std::string_view birth_date, std::string_view id_card,
                           const Date& today) {
  // A readable birth date wins even when the identity number would give a different age.
  if (auto age = age_from_birth_text(birth_date, today)) return age;
  return server_age_from_id_card(id_card, today);
}

nlohmann::ordered_json apply_id_card_to_resident_body(nlohmann::ordered_json body,
                                                      const Date& today) {
  if (!body.is_object()) return body;
  auto id = body.find("id_card");
  // A missing or non-text id_card leaves the body untouched.
  if (id == body.end() || !id->is_string()) return body;
  *id = normalize_id_card(id->get<std::string>());
  auto info = parse_id_card(id->get<std::string>(), today);
  if (!info) return body;

  auto gender = body.find("gender");
  if (gender == body.end() || is_blank_json_text(*gender) ||
      (gender->is_string() && trim(gender->get<std::string>()) == "未知")) {
    body["gender"] = info->gender;
  }
  auto birth = body.find("birth_date");
  if (birth == body.end() || is_blank_json_text(*birth)) {
    body["birth_date"] = format_date(info->birth_date);
  }
  return body;
}

}  // namespace orvel
