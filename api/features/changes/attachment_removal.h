#pragma once
// Taking attachments away with the record they belong to. The rows go in the request's
// transaction; the files only once it is committed, so a request that fails keeps both.

#include <filesystem>
#include <string_view>

#include "http/request_context.h"

namespace orvel {

// Removes the file once the request's changes are committed; a file that will not go stays.
void remove_file_after_commit(RequestContext& ctx, std::filesystem::path file);

// Deletes the attachment rows of the record (entity_type, entity_id) and their files after the
// commit. A stored name that fails the stored-name pattern names no file and only loses its row.
void remove_attachments_of(RequestContext& ctx, std::string_view entity_type, int64_t entity_id);

}  // namespace orvel
