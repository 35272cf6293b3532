/*
 * Wraps the routes of a household's dossier: extras, family links, visits and attachments. Paths
 * are built from numeric ids. Calls that return nothing drop the answer body, but any failure
 * still throws ApiError.
 */
#include "client/core/calls/dossier.h"

#include "client/core/api.h"

namespace orvel::client {

namespace {

std::string resident_path(long long id) {
  return "/api/residents/" + std::to_string(id);
}

std::string attachment_path(long long id) {
  return "/api/attachments/" + std::to_string(id);
}

}  // namespace

Json dossier_extras(long long household_id) {
  return api().get("/api/households/" + std::to_string(household_id) + "/dossier-extras");
}

Json resident_family(long long resident_id) {
  // Asks with the query online=true.
  return api().get(resident_path(resident_id) + "/family", {{"online", "true"}});
}

void add_family_link(long long resident_id, long long related_id, const std::string& relation,
                     const std::string& remark) {
  // create_reverse is always true; the relation and remark are sent as given.
  api().post(resident_path(resident_id) + "/family-links", Json{{"related_id", related_id},
                                                                {"relation", relation},
                                                                {"remark", remark},
                                                                {"create_reverse", true}});
}

void remove_family_link(long long link_id) {
  api().del("/api/family-links/" + std::to_string(link_id));
}

Json smart_family_links(long long resident_id, bool apply) {
  // apply travels in the query string; the body is an empty object, which post sends as "{}".
  return api().post(resident_path(resident_id) +
                        "/family-links/smart-suggest?apply=" + (apply ? "true" : "false"),
                    Json::object());
}

void create_visit(const Json& body) {
  api().post("/api/visits", body);
}

std::string attachment_preview(long long id) {
  // The preview and the full file come from separate routes, both under get_bytes' 60 s limit and
  // without cancellation.
  return api().get_bytes(attachment_path(id) + "/preview");
}

std::string attachment_file(long long id) {
  return api().get_bytes(attachment_path(id) + "/download");
}

void upload_attachment(const Json& fields, const std::string& filepath) {
  // The fields' members become text parts next to the file part "file", under post_multipart's
  // fixed 120 s.
  api().post_multipart("/api/attachments", fields, filepath);
}

void delete_attachment(long long id) {
  api().del(attachment_path(id));
}

}  // namespace orvel::client
