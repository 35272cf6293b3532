// libFuzzer target for the reading of outside JSON: any bytes, never a crash; what it accepts
// nests no deeper than the bound and holds no NUL byte; and beside the plain parser it agrees:
// a text without a number out of range reads the same, one with such a number is one the plain
// parser refuses, and a text the plain parser reads within the bound is never refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_input.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

size_t depth(const orvel::Json& v) {
  size_t deepest = 0;
  if (v.is_structured()) {
    for (const auto& item : v) deepest = std::max(deepest, depth(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The plain parser stops at a NUL byte as at the end of the text; JSON has none, so such a
  // text is refused whatever comes before it.
  bool has_nul = text.find('\0') != std::string_view::npos;
  orvel::Json plain = orvel::Json::parse(text, nullptr, false);
  bool plain_ok = !plain.is_discarded() && !has_nul;
  try {
    auto parsed = orvel::parse_outside_json(text);
    require(depth(parsed.value) <= orvel::kMaxJsonDepth);
    bool out_of_range = !parsed.out_of_range_keys.empty() || parsed.out_of_range_elsewhere;
    if (out_of_range) {
      require(!plain_ok);
    } else {
      require(plain_ok && plain == parsed.value);
    }
    (void)parsed.value.dump();
  } catch (const orvel::JsonInputError& e) {
    require(!plain_ok || e.too_deep);
    if (e.too_deep) require(!plain_ok || depth(plain) > orvel::kMaxJsonDepth);
  }
  return 0;
}
