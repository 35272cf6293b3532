/*
 * Lists the office's registers as record pages and writes disputes, grids and grid staff through
 * api(). The recycle-bin restore and purge share bin_call, which posts entity_type and ids with
 * the caller's cancel flag and reads back the count under the route's own key. Report workbooks go
 * through get_bytes with the same kind of cancel flag.
 */
#include "client/core/calls/office_registers.h"

#include "client/core/json_text.h"

namespace orvel::client {

RecordPage list_visits(const Params& query) {
  return get_record_page("/api/visits", query);
}

RecordPage list_change_logs(const Params& query) {
  return get_record_page("/api/change_logs", query);
}

RecordPage list_disputes(const Params& query) {
  return get_record_page("/api/disputes", query);
}

RecordPage list_recycle(const Params& query) {
  return get_record_page("/api/recycle", query);
}

RecordPage list_grid_households(const Params& query) {
  // Copies every parameter except grid_id into rest, because the grid goes into the path, not the
  // query; if grid_id occurs twice, the last one wins.
  Params rest;
  std::string grid;
  for (const auto& [key, value] : query) {
    if (key == "grid_id") {
      grid = value;
    } else {
      rest.emplace_back(key, value);
    }
  }
  // Without a grid_id, or with an empty one, no request is made and an empty page with total 0
  // comes back. Example: {grid_id 7, page 2} gives GET /api/grids/7/households with page=2.
  if (grid.empty()) return {};
  return get_record_page("/api/grids/" + grid + "/households", rest);
}

void add_dispute(const Json& body) {
  api().post("/api/disputes", body);
}

void update_dispute(long long id, const Json& body) {
  api().put("/api/disputes/" + std::to_string(id), body);
}

namespace {

long long bin_call(const char* route, const char* count, const std::string& entity_type,
                   const std::vector<long long>& ids, const std::atomic<bool>* cancelled) {
  Json answer =
      api().post(route, Json{{"entity_type", entity_type}, {"ids", ids}}, 300, cancelled);
  // count names the answer member that holds the result: restored for a restore, purged for a
  // purge.
  return as_number(answer.value(count, Json()));
}

}  // namespace

long long restore_from_bin(const std::string& entity_type, const std::vector<long long>& ids,
                           const std::atomic<bool>* cancelled) {
  return bin_call("/api/recycle/restore", "restored", entity_type, ids, cancelled);
}

long long purge_from_bin(const std::string& entity_type, const std::vector<long long>& ids,
                         const std::atomic<bool>* cancelled) {
  return bin_call("/api/recycle/purge", "purged", entity_type, ids, cancelled);
}

Json list_grids(bool mine) {
  return api().get("/api/grids", {{"mine", mine ? "true" : "false"}});
}

void add_grid(const Json& body) {
  api().post("/api/grids", body);
}

void assign_grid_staff(long long grid_id, long long user_id, bool is_leader) {
  api().post("/api/grids/" + std::to_string(grid_id) + "/staff",
             Json{{"user_id", user_id}, {"is_leader", is_leader}});
}

Json building_tree() {
  return api().get("/api/buildings/tree");
}

std::string report_workbook(const std::string& path, const Params& query,
                            const std::atomic<bool>* cancelled) {
  // A county's report reads every living resident: ten minutes at most.
  return api().get_bytes(path, query, cancelled, 600);
}

}  // namespace orvel::client
