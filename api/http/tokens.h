#pragma once
// Signed tokens (JWT, HS256 only): the login token and the portal-unlock token. The signing
// secret is process-wide and replaced as a whole; replacing it invalidates every older token.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"

namespace orvel {

class SigningSecret {
 public:
  std::string get() const;
  void set(std::string secret);

 private:
  mutable std::mutex mutex_;
  std::string secret_;
};

// Signs the claims (exp added as issue time plus lifetime, in UTC seconds).
std::string sign_token(const Json& claims, std::chrono::seconds lifetime,
                       const std::string& secret);

// The claims of a token whose header says HS256, whose signature matches (compared in constant
// time) and which has not expired; nothing otherwise ("none" and every other algorithm refused).
std::optional<Json> verify_token(const std::string& token, const std::string& secret);

// A short mark of the account's password hash that a login token carries: a token issued
// before the password changed no longer matches the account. Reveals nothing of the hash.
std::string password_version(const std::string& password_hash);

constexpr std::chrono::hours kLoginTokenLifetime{72};
constexpr std::chrono::hours kPortalUnlockLifetime{4};

}  // namespace orvel
