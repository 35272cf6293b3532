#pragma once
// The file part of a multipart upload.

#include <string>
#include <string_view>

#include "http/http.h"

namespace orvel {

struct FilePart {
  std::string_view name, type, content;
};

// The form's part `field`, viewed in the request. One sent with neither a file name nor a type
// arrives among the plain fields; it is still the file, without a name.
FilePart file_part(const Request& req, const std::string& field = "file");

}  // namespace orvel
