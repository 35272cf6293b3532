/*
 * Reads the workbench, statistics, to-dos and notices, and writes notices, each with one api()
 * call.
 */
#include "client/core/calls/office_desk.h"

namespace orvel::client {

Json read_workbench() {
  return api().get("/api/workbench");
}

Json read_stats() {
  return api().get("/api/stats");
}

RecordPage list_todos(const Params& query) {
  // Reads the answer through read_record_page so that the to-do answer's counts by type land in
  // RecordPage::summary.
  return read_record_page(api().get("/api/todos", query));
}

RecordPage list_notices(const Params& query) {
  return get_record_page("/api/notices", query);
}

void add_notice(const Json& body) {
  api().post("/api/notices", body);
}

void update_notice(long long id, const Json& body) {
  api().put("/api/notices/" + std::to_string(id), body);
}

void delete_notice(long long id) {
  api().del("/api/notices/" + std::to_string(id));
}

}  // namespace orvel::client
