#pragma once
// Attachment files in the upload directory. Their names are made here alone, on one pattern,
// "YYYYMMDD_" and 32 lower-case hexadecimal digits, then an extension of 1-19 ASCII letters or
// digits after a dot, or none. A stored name read back from the database is checked against
// the pattern before it names a file: a row of a restored or edited database ("../../x") can
// never reach outside the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The extension a stored file keeps, dot included: the suffix of the upload name's last path
// component from its last dot, when that dot is neither the component's first nor its last
// character, cut to 20 characters; kept only when 1-19 ASCII letters or digits follow the dot,
// else empty. "x.jpg" -> ".jpg", "a.tar.gz" -> ".gz", "scan" -> "", "x.p-g" -> "".
std::string stored_extension(std::string_view upload_name);

// A fresh stored name for today (local date) with the extension: the date as YYYYMMDD, "_",
// the 32 hexadecimal digits of a random version-4 UUID, the extension.
std::string new_stored_name(std::string_view extension);

// Whether the name has the stored-name pattern.
bool is_stored_name(std::string_view name);

// The file of a stored name in the folder; nothing when the name fails the pattern.
std::optional<std::filesystem::path> stored_file(const std::filesystem::path& folder,
                                                 std::string_view stored_name);

// The image type a stored file is shown inline as, from its extension (png, jpg, jpeg, gif,
// webp, bmp, any case); nothing for every other file, which is only downloaded.
std::optional<std::string> preview_type(std::string_view stored_name);

// The file's bytes; nothing when no regular file is there (a link is not followed) or it cannot
// be read.
std::optional<std::string> read_stored_file(const std::filesystem::path& file);

}  // namespace orvel
