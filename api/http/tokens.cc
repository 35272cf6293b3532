/*
 * Signs and checks HS256 JSON web tokens with OpenSSL's HMAC-SHA256, and derives a short tag from
 * a password hash. sign_token adds an exp claim of now plus the lifetime in Unix seconds and signs
 * head.payload. verify_token requires three dot-separated base64url parts, an HS256 head and a
 * matching signature compared in constant time, then a number exp still in the future.
 * SigningSecret guards its string with a mutex, so it can be replaced while other threads read it.
 */
#include "http/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>

#include "base/json_input.h"
#include "base/random.h"

namespace orvel {

std::string SigningSecret::get() const {
  std::lock_guard lock(mutex_);
  return secret_;
}

void SigningSecret::set(std::string secret) {
  std::lock_guard lock(mutex_);
  secret_ = std::move(secret);
}

namespace {

std::string hmac_sha256(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

std::string password_version(const std::string& password_hash) {
  // Keeps 12 of the 32 HMAC bytes, which base64url turns into exactly 16 characters, with no
  // padding since 12 is a multiple of 3.
  return base64url_encode(hmac_sha256("orvel-password-version", password_hash).substr(0, 12));
}

namespace {

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string sign_token(const Json& claims, std::chrono::seconds lifetime,
                       const std::string& secret) {
  Json body = claims;
  body["exp"] = now_seconds() + lifetime.count();
  std::string head = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string payload = base64url_encode(body.dump());
  std::string signing_input = head + "." + payload;
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

std::optional<Json> verify_token(const std::string& token, const std::string& secret) {
  auto first = token.find('.');
  if (first == std::string::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  // The token must have exactly two dots; a third part is refused.
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
    return std::nullopt;
  }
  std::string head_raw, payload_raw, signature;
  if (!base64url_decode(std::string_view(token).substr(0, first), &head_raw) ||
      !base64url_decode(std::string_view(token).substr(first + 1, second - first - 1),
                        &payload_raw) ||
      !base64url_decode(std::string_view(token).substr(second + 1), &signature)) {
    return std::nullopt;
  }
  // The head is read before the signature is checked: anyone can make it.
  Json head = parse_outside_json_or_none(head_raw).value_or(nullptr);
  if (!head.is_object() || !head.contains("alg") || head["alg"] != "HS256") return std::nullopt;
  // An empty secret refuses every token.
  if (secret.empty()) return std::nullopt;
  // The signature covers the first two parts exactly as received, not as re-encoded from the
  // parsed JSON.
  std::string expected = hmac_sha256(secret, token.substr(0, second));
  // The sizes are checked first because CRYPTO_memcmp compares a fixed number of bytes from both
  // buffers.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  Json claims = parse_outside_json_or_none(payload_raw).value_or(nullptr);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) return std::nullopt;
  // An exp equal to the current second already counts as expired.
  if (exp->get<double>() <= static_cast<double>(now_seconds())) return std::nullopt;
  return claims;
}

}  // namespace orvel
