// libFuzzer target for the identity-number parser: any bytes, never a crash; for text (valid
// UTF-8, all that JSON bodies and the client can hand over) the results keep their promises:
// normalising twice changes nothing, a parse gives a real past date, a gender and an age that
// agree with the date.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/id_card.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Date today{2024, 6, 15};

  std::string normalized = normalize_id_card(text);
  auto info = parse_id_card(text, today);
  server_age_from_id_card(text, today);
  age_from_birth_text(text, today);
  if (!valid_utf8(text)) return 0;

  require(normalize_id_card(normalized) == normalized);
  auto again = parse_id_card(normalized, today);
  require(info.has_value() == again.has_value());
  if (info) {
    require(normalized.size() == 18 || normalized.size() == 15);
    require(is_valid_date(info->birth_date.year, info->birth_date.month, info->birth_date.day));
    require(info->birth_date.year >= 1900 && info->birth_date <= today);
    require(info->gender == "男" || info->gender == "女");
    require(info->age == full_years(info->birth_date, today) && info->age >= 0);
    require(gender_from_id_card(text, today) == info->gender);
  } else {
    require(gender_from_id_card(text, today).empty());
    require(!age_from_id_card(text, today));
  }

  if (auto age = server_age_from_id_card(text, today)) require(*age >= 0 && *age <= 120);

  nlohmann::ordered_json body = {{"id_card", text}, {"gender", "未知"}};
  auto applied = apply_id_card_to_resident_body(body, today);
  require(applied["id_card"] == normalized);
  require(applied.contains("birth_date") == info.has_value());
  return 0;
}
