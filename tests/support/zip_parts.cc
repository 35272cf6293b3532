/*
 * Builds a zip archive in memory with libzip: one entry per map item, written in the map's sorted
 * name order with UTF-8 names, and returns the archive's bytes.
 */
#include "support/zip_parts.h"

#include <zip.h>

namespace orvel::testing {

std::string zip_of(const std::map<std::string, std::string>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // Keeps the buffer source alive after zip_close, so its bytes can still be read back.
  zip_source_keep(buffer);
  for (const auto& [name, text] : parts) {
    // The part reads text in place without copying it; parts outlives zip_close, which is where
    // the data is actually read.
    zip_source_t* part = zip_source_buffer(zip, text.data(), text.size(), 0);
    zip_file_add(zip, name.c_str(), part, ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
  // The source is reopened after zip_close to read back the archive it now holds.
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

}  // namespace orvel::testing
