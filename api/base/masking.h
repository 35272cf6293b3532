#pragma once
// Masking of identity numbers and phone numbers for users who may not see them in full.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvel {

// Unchanged when plain, empty or shorter than 8 characters; otherwise the first 4 characters,
// one '*' for each character between, and the last 4.
std::string mask_id_card(std::string_view value, bool plain);

// Unchanged when plain, empty or shorter than 7 characters; otherwise the first 3 characters,
// "****" and the last 4.
std::string mask_phone(std::string_view value, bool plain);

// Whether a column ("id_card", "phone", or either with a table prefix) holds values that are
// masked for users who may not see them in full.
bool is_masked_column(std::string_view column);

// Masks the `id_card` and `phone` text values of a JSON row in place unless plain.
void mask_row_numbers(nlohmann::ordered_json& row, bool plain);

}  // namespace orvel
