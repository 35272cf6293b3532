// Attachments (附件): files uploaded for a resident, household, house or visit, kept in the
// upload directory under names the server makes, listed, previewed (images only), downloaded
// and deleted with their file.

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/atomic_file.h"
#include "base/private_files.h"
#include "base/text.h"
#include "features/changes/attachment_files.h"
#include "features/changes/attachment_removal.h"
#include "features/modules.h"
#include "http/json_values.h"
#include "http/request_context.h"
#include "http/uploads.h"

namespace orvel {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFile = size_t{20} << 20;
// The form around the file (its fields, the part headers) fits in the extra mebibyte, so a file
// just over the bound still reaches the route and hears why it is refused.
constexpr size_t kMaxUploadBody = kMaxFile + (size_t{1} << 20);

Field entity_id() {
  return integer("entity_id")
      .required()
      .ge(1)
      .le(static_cast<double>(std::numeric_limits<int32_t>::max()));
}

const Model kListQuery = {text("entity_type").required(), entity_id()};

const Model kUploadForm = {
    text("entity_type").required(), entity_id(),
    column_text("category", 64),    text("remark").def(""),
    text("file").required(),
};

Response list_attachments(RequestContext& ctx);
Response upload_attachment(RequestContext& ctx);
Response download_attachment(RequestContext& ctx);
Response preview_attachment(RequestContext& ctx);
Response delete_attachment(RequestContext& ctx);

}  // namespace

const RouteModule& attachment_routes() {
  static const RouteModule module{
      "attachments",
      {
          {"GET", "/api/attachments", Access::kLoggedIn, list_attachments},
          {"POST", "/api/attachments", Access::kWrite, upload_attachment, BodyRule{kMaxUploadBody}},
          {"GET", "/api/attachments/{aid}/download", Access::kLoggedIn, download_attachment},
          {"GET", "/api/attachments/{aid}/preview", Access::kLoggedIn, preview_attachment},
          {"DELETE", "/api/attachments/{aid}", Access::kWrite, delete_attachment},
      }};
  return module;
}

namespace {

bool is_attachment_entity(const std::string& entity) {
  return entity == "resident" || entity == "household" || entity == "house" || entity == "visit";
}

struct StoredAttachment {
  db::Row row;
  fs::path file;
};

// The attachment of the path's id with its file; 404 "附件不存在" when there is no row or its
// stored name is not one this server makes.
StoredAttachment find_attachment(RequestContext& ctx) {
  int64_t id = ctx.path_id("aid");
  auto row = ctx.db().query_one(
      "SELECT id, file_name, stored_name, mime_type FROM attachments WHERE id=%s", {id});
  if (!row) fail(404, "附件不存在");
  auto file = stored_file(ctx.facilities().config().upload_dir, row->text("stored_name"));
  if (!file) fail(404, "附件不存在");
  return {*row, *file};
}

std::string file_bytes(const fs::path& file) {
  auto bytes = read_stored_file(file);
  if (!bytes) fail(404, "文件已丢失");
  return std::move(*bytes);
}

bool is_token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// The declared type when it is a bare "type/subtype"; anything else (parameters, a value a
// restored database made up) is sent as plain bytes.
std::string download_type(const std::string& declared) {
  auto slash = declared.find('/');
  bool bare = slash != std::string::npos && slash > 0 && slash + 1 < declared.size() &&
              std::all_of(declared.begin(), declared.begin() + slash, is_token_char) &&
              std::all_of(declared.begin() + slash + 1, declared.end(), is_token_char);
  return bare ? declared : "application/octet-stream";
}

Response list_attachments(RequestContext& ctx) {
  auto query = ctx.query(kListQuery);
  auto rows = ctx.db().query(
      "SELECT x.*, u.display_name AS operator_name FROM attachments x "
      "LEFT JOIN users u ON u.id = x.user_id WHERE x.entity_type=%s AND x.entity_id=%s "
      "ORDER BY x.id DESC",
      {query.text("entity_type"), query.integer("entity_id")});
  return Json{{"items", rows_to_json(rows)}};
}

Response upload_attachment(RequestContext& ctx) {
  auto form = ctx.form(kUploadForm);
  std::string entity = form.text("entity_type");
  if (!is_attachment_entity(entity)) fail(400, "不支持的附件对象");
  FilePart file = file_part(ctx.request());
  if (file.content.empty()) fail(400, "空文件");
  if (file.content.size() > kMaxFile) fail(400, "文件不能超过 20MB");

  std::string upload_name = file.name.empty() ? "file.bin" : std::string(file.name);
  std::string stored = new_stored_name(stored_extension(upload_name));
  const fs::path& folder = ctx.facilities().config().upload_dir;
  fs::path path = folder / stored;
  ctx.undo_on_failure([path] {
    std::error_code ec;
    fs::remove(path, ec);
  });
  make_private_dir(folder);
  write_file_atomically(path, file.content);
  int64_t id =
      ctx.db()
          .execute(
              "INSERT INTO attachments (entity_type, entity_id, category, file_name, "
              "stored_name, file_size, mime_type, remark, user_id) "
              "VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s)",
              {entity, form.integer("entity_id"), form.text("category"),
               utf8_prefix(upload_name, 255), stored, static_cast<int64_t>(file.content.size()),
               utf8_prefix(file.type, 100), utf8_prefix(form.text("remark"), 255), ctx.user().id})
          .lastrowid.value_or(0);
  ctx.log("upload", "attachment", id, upload_name);
  return Json{{"id", id}, {"file_name", upload_name}};
}

Response download_attachment(RequestContext& ctx) {
  auto found = find_attachment(ctx);
  std::string name = found.row.text("file_name");
  if (name.empty()) name = found.row.text("stored_name");
  return Response::bytes(file_bytes(found.file), download_type(found.row.text("mime_type")), name);
}

// Inline only as the image type the server gives the stored name's extension, never as the
// type the uploader declared: a page or a script named photo.jpg is not run in the browser.
Response preview_attachment(RequestContext& ctx) {
  auto found = find_attachment(ctx);
  auto type = preview_type(found.row.text("stored_name"));
  if (!type) fail(400, "仅支持预览图片附件，其他类型请下载");
  return Response::bytes(file_bytes(found.file), *type);
}

Response delete_attachment(RequestContext& ctx) {
  auto found = find_attachment(ctx);
  int64_t id = found.row.integer("id");
  ctx.db().execute("DELETE FROM attachments WHERE id=%s", {id});
  remove_file_after_commit(ctx, found.file);
  ctx.log("delete", "attachment", id, found.row.text("file_name"));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
