#include "features/register/resident_rows.h"

#include "base/id_card.h"
#include "base/masking.h"
#include "db/sql_text.h"
#include "features/register/register_tags.h"
#include "features/register/special_kinds.h"
#include "features/register/special_registers.h"
#include "http/json_values.h"

namespace orvel {

namespace {

void add_tag(std::map<int64_t, std::string>& tags, int64_t id, const std::string& tag) {
  auto& text = tags[id];
  text += (text.empty() ? "" : "、") + tag;
}

}  // namespace

std::map<int64_t, std::string> resident_special_tags(db::Connection& conn,
                                                     const std::vector<int64_t>& ids) {
  std::map<int64_t, std::string> tags;
  if (ids.empty()) return tags;
  db::Params args(ids.begin(), ids.end());
  std::string in = " WHERE resident_id IN (" + placeholders(ids.size()) + ") ORDER BY id";
  for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
    try {
      if (kind->tag.empty()) {
        // Each row tells its own service status.
        for (const auto& row :
             conn.query("SELECT resident_id, service_status FROM " + kind->table + in, args)) {
          add_tag(tags, row.integer("resident_id"),
                  normalize_service_status(row.text("service_status")));
        }
      } else {
        for (const auto& row :
             conn.query("SELECT DISTINCT resident_id FROM " + kind->table +
                            " WHERE resident_id IN (" + placeholders(ids.size()) + ")",
                        args)) {
          add_tag(tags, row.integer("resident_id"), kind->tag);
        }
      }
    } catch (const db::DatabaseError&) {
      // A register that cannot be read only loses its tag.
    }
  }
  return tags;
}

Json resident_row_json(const db::Row& row, bool plain, const std::map<int64_t, std::string>& tags) {
  Json j = row_to_json(row);
  auto tag = tags.find(row.integer("id"));
  j["special_tags"] = tag == tags.end() ? "" : tag->second;
  auto age = row_age(row.text("birth_date"), row.text("id_card"));
  j["age"] = age ? Json(*age) : Json("");
  mask_row_numbers(j, plain);
  if (row.text("life_status").empty()) j["life_status"] = "在世";
  for (const char* key : {"group_name", "group_code"}) {
    if (j.contains(key) && j[key].is_null()) j[key] = "";
  }
  return j;
}

Json resident_rows_json(db::Connection& conn, const std::vector<db::Row>& rows, bool plain) {
  auto tags = resident_special_tags(conn, page_ids(rows, "id"));
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(resident_row_json(row, plain, tags));
  return out;
}

Json masked_row_json(const db::Row& row, bool plain) {
  Json j = row_to_json(row);
  mask_row_numbers(j, plain);
  return j;
}

}  // namespace orvel
