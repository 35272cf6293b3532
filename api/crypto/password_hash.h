#pragma once
// bcrypt ($2b$, cost 12) through libcrypt.

#include <string>
#include <string_view>

namespace orvel {

constexpr int kBcryptCost = 12;

// Hash of the UTF-8 password with a fresh salt. Throws std::runtime_error when libcrypt fails.
std::string hash_password(std::string_view plain);

// True when the hash is a valid bcrypt hash of the password; any error gives false.
bool verify_password(std::string_view plain, std::string_view hash);

}  // namespace orvel
