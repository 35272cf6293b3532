/*
 * Finds a form field's upload: a file part's name, type and content, else a plain field's text as
 * nameless content.
 */
#include "http/uploads.h"

namespace orvel {

FilePart file_part(const Request& req, const std::string& field) {
  if (auto it = req.files.find(field); it != req.files.end()) {
    return {it->second.filename, it->second.content_type, it->second.content};
  }
  auto plain = req.form.find(field);
  return {{}, {}, plain == req.form.end() ? std::string_view() : plain->second};
}

}  // namespace orvel
