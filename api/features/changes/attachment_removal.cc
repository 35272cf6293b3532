/*
 * Deletes attachment rows inside the request's transaction and defers removal of their files to
 * the request's after-commit callbacks.
 */
#include "features/changes/attachment_removal.h"

#include <string>

#include "features/changes/attachment_files.h"

namespace orvel {

void remove_file_after_commit(RequestContext& ctx, std::filesystem::path file) {
  ctx.after_commit([file = std::move(file)] {
    std::error_code ec;
    // The error_code form leaves a file that cannot be removed in place without throwing from the
    // callback.
    std::filesystem::remove(file, ec);
  });
}

void remove_attachments_of(RequestContext& ctx, std::string_view entity_type, int64_t entity_id) {
  auto& conn = ctx.db();
  db::Params key{std::string(entity_type), entity_id};
  // The stored names are read before the DELETE, which would leave none to find; with no rows
  // nothing is deleted.
  auto rows =
      conn.query("SELECT stored_name FROM attachments WHERE entity_type=%s AND entity_id=%s", key);
  if (rows.empty()) return;
  conn.execute("DELETE FROM attachments WHERE entity_type=%s AND entity_id=%s", key);
  const auto& folder = ctx.facilities().config().upload_dir;
  for (const auto& row : rows) {
    if (auto file = stored_file(folder, row.text("stored_name"))) {
      remove_file_after_commit(ctx, std::move(*file));
    }
  }
}

}  // namespace orvel
