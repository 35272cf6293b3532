#pragma once
// What the household dossier and the person card read and write beyond the register records:
// the dossier's history, attachments, inspection visits and family links. Every call blocks
// until the answer: run it on a worker (worker.h).

#include <string>

#include "base/json.h"

namespace orvel::client {

// The household's visits, attachments and changes: {"visits", "attachments", "changes"}.
Json dossier_extras(long long household_id);

// The resident's relatives by group, the candidates for a link and the relation words offered.
Json resident_family(long long resident_id);
// Links related_id to the resident as relation (and the reverse link).
void add_family_link(long long resident_id, long long related_id, const std::string& relation,
                     const std::string& remark);
void remove_family_link(long long link_id);
// The links the relations to the head suggest ({"suggestions", ...}); apply writes them all.
Json smart_family_links(long long resident_id, bool apply);

// Records an inspection visit.
void create_visit(const Json& body);

// The attachment's preview image and its file, as bytes.
std::string attachment_preview(long long id);
std::string attachment_file(long long id);
// Uploads filepath as an attachment of the entity (entity_type, entity_id, category, remark).
void upload_attachment(const Json& fields, const std::string& filepath);
void delete_attachment(long long id);

}  // namespace orvel::client
