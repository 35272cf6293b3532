#pragma once
// Resident identity numbers (居民身份证号): the birth date, gender and age they carry, the
// server's lighter age rules for register rows, and the step the resident routes apply to every
// saved body. Shared by the server and the desktop client, so it uses only the text and clock
// helpers. Every function takes the date of "today" so callers and tests can fix it; it
// defaults to the local date.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace orvel {

struct IdCardInfo {
  Date birth_date;
  std::string gender;  // "男" or "女"
  int age = 0;         // full years, never negative
};

// Trimmed, upper-cased, with every space and ideographic space removed; empty input gives
// empty text. Only ASCII letters change case: a number holds no others.
std::string normalize_id_card(std::string_view text);

// The normalised number in one of its two forms: 18 characters (17 digits, then a digit or X;
// born YYYYMMDD at characters 7-14, gender digit 17) or 15 digits (born 19YYMMDD from
// characters 7-12, gender digit 15). The check character is not verified. Nothing for any
// other form, an impossible date, a year before 1900 or a birth date after today.
std::optional<IdCardInfo> parse_id_card(std::string_view text, const Date& today = today_local());

// The parts of parse_id_card: "男", "女" or empty text; the birth date; the age.
std::string gender_from_id_card(std::string_view text, const Date& today = today_local());
std::optional<Date> birth_date_from_id_card(std::string_view text,
                                            const Date& today = today_local());
std::optional<int> age_from_id_card(std::string_view text, const Date& today = today_local());

// Full years from birth to today: the difference of the years, one less while this year's
// birthday is still to come. Negative for a birth after today.
int full_years(const Date& birth, const Date& today);

// The server's age from a stored birth value: its first 10 characters read as YYYY-MM-DD,
// without bounds (a future birth date gives a negative age); nothing when unreadable.
std::optional<int> age_from_birth_text(std::string_view birth, const Date& today = today_local());

// The server's age from an identity number as stored, by the same rule as the resident list's
// age filter, so that a resident the filter puts in an age band shows that age: only trimmed;
// an 18-character number is born YYYYMMDD at characters 7-14, a 15-character one 19YYMMDD at
// characters 7-12; nothing for another length, an impossible date or an age outside 0-120.
std::optional<int> server_age_from_id_card(std::string_view id_card,
                                           const Date& today = today_local());

// The age of a resident row: from the birth date when it is readable, else from the identity
// number by the server's rule; nothing when neither gives one.
std::optional<int> row_age(std::string_view birth_date, std::string_view id_card,
                           const Date& today = today_local());

// The identity-number step of resident create and update. The body keeps its shape; its
// `id_card`, when it is text, is normalised. When that number is valid, the fields the user
// left open are filled from it: `gender` when absent, null, blank or "未知", and `birth_date`
// (YYYY-MM-DD) when absent, null or blank. A gender or birth date the user entered wins, even
// when it disagrees with the number: the form showed the derived values and the user changed
// them on purpose (a mistyped number is more likely than a mistyped gender).
nlohmann::ordered_json apply_id_card_to_resident_body(nlohmann::ordered_json body,
                                                      const Date& today = today_local());

}  // namespace orvel
