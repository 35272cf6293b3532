#pragma once
// Randomness from the operating system's secure source (OpenSSL's RAND_bytes).

#include <string>
#include <string_view>

namespace orvel {

// n random bytes. Throws std::runtime_error when the source fails.
std::string random_bytes(size_t n);

// Unpadded URL-safe Base64, and its inverse (nothing on malformed input).
std::string base64url_encode(std::string_view bytes);
bool base64url_decode(std::string_view text, std::string* out);

// A fresh token-signing secret: "XgetjGlz@" and 24 random bytes in unpadded URL-safe Base64.
std::string generate_signing_secret();

}  // namespace orvel
