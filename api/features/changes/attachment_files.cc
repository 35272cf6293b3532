/*
 * Makes and checks the names of attachment files in the upload folder. new_stored_name builds a
 * name from the local date and random bytes; is_stored_name is the gate that stored_file and
 * preview_type put a name through before it becomes a path or a type, and read_stored_file reads
 * only a regular file, not a link.
 */
#include "features/changes/attachment_files.h"

#include <algorithm>
#include <cctype>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/random.h"
#include "base/text.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

// 41 characters: eight digits, the underscore and 32 hexadecimal digits; an extension, when
// present, starts with a dot at this index.
constexpr size_t kStemSize = 8 + 1 + 32;  // YYYYMMDD_ and the hexadecimal digits
constexpr size_t kMaxExtension = 19;

bool is_alnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool is_extension_text(std::string_view s) {
  return !s.empty() && s.size() <= kMaxExtension && std::all_of(s.begin(), s.end(), is_alnum);
}

std::string_view extension_of(std::string_view stored_name) {
  // Meant for a name whose dot at index kStemSize was checked; a bare stem gives empty text, which
  // no image type matches.
  return stored_name.size() > kStemSize ? stored_name.substr(kStemSize + 1) : std::string_view();
}

}  // namespace

std::string stored_extension(std::string_view upload_name) {
  auto slash = upload_name.find_last_of("/\\");
  std::string_view component =
      slash == std::string_view::npos ? upload_name : upload_name.substr(slash + 1);
  auto dot = component.rfind('.');
  // A dot first in the component (".profile") or last ("x.") gives no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return {};
  std::string suffix = utf8_prefix(component.substr(dot), 20);
  return is_extension_text(std::string_view(suffix).substr(1)) ? suffix : std::string();
}

std::string new_stored_name(std::string_view extension) {
  std::string uuid = random_bytes(16);
  // Bytes 6 and 8 take the version-4 and variant bits of a random UUID.
  uuid[6] = static_cast<char>((uuid[6] & 0x0f) | 0x40);
  uuid[8] = static_cast<char>((uuid[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string name = format_date(today_local());
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  name += '_';
  for (unsigned char c : uuid) {
    name += kHex[c >> 4];
    name += kHex[c & 0xF];
  }
  return name + std::string(extension);
}

bool is_stored_name(std::string_view name) {
  if (name.size() < kStemSize) return false;
  for (size_t i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  if (name[8] != '_') return false;
  for (size_t i = 9; i < kStemSize; ++i) {
    // Only lower-case hexadecimal digits pass, as new_stored_name writes them; no slash or dot can
    // appear here, so the joined path stays inside the folder.
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  }
  if (name.size() == kStemSize) return true;
  return name[kStemSize] == '.' && is_extension_text(extension_of(name));
}

std::optional<fs::path> stored_file(const fs::path& folder, std::string_view stored_name) {
  if (!is_stored_name(stored_name)) return std::nullopt;
  return folder / std::string(stored_name);
}

std::optional<std::string> preview_type(std::string_view stored_name) {
  if (!is_stored_name(stored_name)) return std::nullopt;
  std::string ext = to_lower_ascii(extension_of(stored_name));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  return std::nullopt;
}

std::optional<std::string> read_stored_file(const fs::path& file) {
  std::error_code ec;
  // symlink_status does not follow a link; on error it reports no file, which also gives nothing.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  try {
    return read_file(file);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace orvel
