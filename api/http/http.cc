/*
 * Implements the request lookups, builds JSON and byte responses, and writes the
 * Content-Disposition header for downloads.
 */
#include "http/http.h"

#include "base/text.h"

namespace orvel {

std::string Request::header(std::string_view name) const {
  auto it = headers.find(to_lower_ascii(name));
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::query_value(std::string_view name) const {
  std::optional<std::string> out;
  // The whole list is scanned, so the last value wins: for ?a=1&a=2 the result is "2".
  for (const auto& [k, v] : query) {
    if (k == name) out = v;
  }
  return out;
}

Response::Response(const Json& json, int status_code) : status(status_code) {
  // The replace handler substitutes invalid UTF-8 in strings instead of throwing while dumping.
  body = json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Response Response::bytes(std::string content, std::string type, const std::string& download_name) {
  Response r;
  r.body = std::move(content);
  r.content_type = std::move(type);
  if (!download_name.empty()) {
    r.headers.emplace_back("Content-Disposition", content_disposition(download_name));
  }
  return r;
}

std::string content_disposition(const std::string& file_name) {
  std::string ascii, encoded;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : file_name) {
    bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_';
    // Non-ASCII bytes, control bytes, quotes, backslashes and semicolons become '_' in the ASCII
    // fallback. The UTF-8 form keeps letters, digits, '.', '-' and '_' and percent-encodes every
    // other byte.
    ascii +=
        (c < 0x80 && c >= 0x20 && c != '"' && c != '\\' && c != ';') ? static_cast<char>(c) : '_';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // The high nibble comes first, then the low one: a space (0x20) becomes "%20".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace orvel
