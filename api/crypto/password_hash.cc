/*
 * Hashes and checks passwords with bcrypt through libcrypt's reentrant calls. Hashing draws 16
 * random bytes into a fresh $2b$ setting at kBcryptCost. Checking rehashes the given password with
 * the stored hash as the setting, then compares the two strings in constant time.
 */
#include "crypto/password_hash.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <memory>
#include <stdexcept>

#include "base/random.h"

namespace orvel {

std::string hash_password(std::string_view plain) {
  std::string random = random_bytes(16);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", kBcryptCost, random.data(), static_cast<int>(random.size()),
                        setting, sizeof setting)) {
    throw std::runtime_error("bcrypt salt generation failed");
  }
  // crypt_r keeps its working state in this buffer, one per call, so concurrent calls share
  // nothing.
  auto data = std::make_unique<crypt_data>();
  std::string password(plain);
  const char* hashed = crypt_r(password.c_str(), setting, data.get());
  // libcrypt reports failure as a null pointer or as a string beginning with '*'.
  if (!hashed || hashed[0] == '*') throw std::runtime_error("bcrypt hashing failed");
  return hashed;
}

bool verify_password(std::string_view plain, std::string_view hash) {
  if (hash.size() < 7 ||
      (hash.substr(0, 4) != "$2b$" && hash.substr(0, 4) != "$2a$" && hash.substr(0, 4) != "$2y$")) {
    return false;
  }
  // bcrypt reads the password up to a NUL; a password holding one cannot match honestly.
  if (plain.find('\0') != std::string_view::npos) return false;
  auto data = std::make_unique<crypt_data>();
  std::string password(plain), stored(hash);
  // The stored hash serves as the setting, so its prefix, cost and salt make crypt_r reproduce
  // exactly that string for the right password.
  const char* hashed = crypt_r(password.c_str(), stored.c_str(), data.get());
  if (!hashed || hashed[0] == '*') return false;
  std::string_view out(hashed);
  return out.size() == stored.size() && CRYPTO_memcmp(out.data(), stored.data(), out.size()) == 0;
}

}  // namespace orvel
