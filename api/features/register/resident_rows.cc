/*
 * Turns resident rows into the shapes the answers need: a Json object per row, the text of a Json
 * array, or a spreadsheet's cells. Each shape first gathers the page's tags with
 * resident_special_tags, which makes one query per resident register for all the ids at once.
 * Every row then passes through each_resident_field, the only place that decides masking, text
 * defaults, the tag and the age, so all three shapes show the same values. masked_row_json stands
 * apart: it masks a register row and adds no tag, age or defaults.
 */
#include "features/register/resident_rows.h"

#include <unordered_map>

#include "base/id_card.h"
#include "base/masking.h"
#include "db/sql_text.h"
#include "features/register/register_tags.h"
#include "features/register/special_kinds.h"
#include "features/register/special_registers.h"
#include "http/json_values.h"

namespace orvel {

namespace {

// Tags are joined with "、" in the order they are added. A resident with no register rows never
// gets an entry, so a missing key means no tags.
void add_tag(std::map<int64_t, std::string>& tags, int64_t id, const std::string& tag) {
  auto& text = tags[id];
  text += (text.empty() ? "" : "、") + tag;
}

}  // namespace

std::map<int64_t, std::string> resident_special_tags(db::Connection& conn,
                                                     const std::vector<int64_t>& ids) {
  std::map<int64_t, std::string> tags;
  // An empty page returns here, before "IN ()" is built, because that would not be valid SQL.
  if (ids.empty()) return tags;
  db::Params args(ids.begin(), ids.end());
  // Each resident's rows in the order they were added, read along the index of residents.
  std::string in =
      " WHERE resident_id IN (" + placeholders(ids.size()) + ") ORDER BY resident_id, id";
  // Registers are read one after another, so a resident's tags follow the order of
  // household_register_kinds.
  for (const auto& kind : household_register_kinds(SpecialOwner::kResident)) {
    try {
      // With no tag of its own, a register adds one tag per row, in row-id order, so a resident
      // with two rows gets two tags. Otherwise DISTINCT gives the register's tag once, however
      // many rows the resident has.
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

namespace {

// The fields of a resident as every answer shows them, in their order, each handed to `field`
// with its name. The one place of the rules, for the answers made as Json and those written as
// text alike.
template <class Field>
void each_resident_field(const db::Row& row, bool plain,
                         const std::map<int64_t, std::string>& tags, Field&& field) {
  const auto& columns = row.columns();
  const auto& values = row.values();
  // shown runs in step with columns; a column it marks false is left out of every answer.
  const auto& shown = shown_columns(row);
  bool has_life_status = false;
  for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    if (!shown[i]) continue;
    const std::string& column = columns[i];
    const db::Value& value = values[i];
    const auto* text = std::get_if<std::string>(&value);
    // Masking applies only to text values: a null identity number or phone passes through as it
    // is, and so does every value when plain.
    if (column == "id_card" && text && !plain) {
      field(column, db::Value(mask_id_card(*text, false)));
    } else if (column == "phone" && text && !plain) {
      field(column, db::Value(mask_phone(*text, false)));
    } else if (column == "life_status") {
      has_life_status = true;
      if (db::to_text(value).empty()) {
        field(column, db::Value(std::string("在世")));
      } else {
        field(column, value);
      }
    } else if ((column == "group_name" || column == "group_code") && db::is_null(value)) {
      field(column, db::Value(std::string()));
    } else {
      field(column, value);
    }
  }
  auto tag = tags.find(row.integer("id"));
  field("special_tags", db::Value(tag == tags.end() ? std::string() : tag->second));
  // The age reads the row's own birth_date and its unmasked id_card, so masking never changes it.
  // It is empty text when row_age finds none.
  auto age = row_age(row.text("birth_date"), row.text("id_card"));
  field("age", age ? db::Value(int64_t{*age}) : db::Value(std::string()));
  // A row without a life_status column still gets one, after the age, so every answer carries the
  // field.
  if (!has_life_status) field("life_status", db::Value(std::string("在世")));
}

}  // namespace

Json resident_row_json(const db::Row& row, bool plain, const std::map<int64_t, std::string>& tags) {
  Json j = Json::object();
  // Members go straight onto the object's underlying container, in the order each_resident_field
  // gives them, without looking up the name first.
  auto& members = j.get_ref<Json::object_t&>();
  each_resident_field(row, plain, tags, [&](std::string_view name, const db::Value& value) {
    members.Container::emplace_back(std::string(name), value_to_json(value, name));
  });
  return j;
}

Json resident_rows_json(db::Connection& conn, const std::vector<db::Row>& rows, bool plain) {
  auto tags = resident_special_tags(conn, page_ids(rows, "id"));
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(resident_row_json(row, plain, tags));
  return out;
}

void append_resident_rows(std::string& out, db::Connection& conn, const std::vector<db::Row>& rows,
                          bool plain) {
  auto tags = resident_special_tags(conn, page_ids(rows, "id"));
  out += '[';
  for (size_t r = 0; r < rows.size(); ++r) {
    // A comma goes before every object but the first; `first` does the same for the members inside
    // an object.
    out += r ? ",{" : "{";
    bool first = true;
    each_resident_field(rows[r], plain, tags, [&](std::string_view name, const db::Value& value) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, name);
      out += ':';
      append_json_value(out, value, name);
    });
    out += '}';
  }
  out += ']';
}

std::vector<std::vector<std::string>> resident_rows_cells(db::Connection& conn,
                                                          const std::vector<db::Row>& rows,
                                                          bool plain,
                                                          const std::vector<std::string>& keys) {
  std::unordered_map<std::string_view, size_t> slot;
  // emplace keeps the first of repeated keys, so a repeated key fills only its first cell and its
  // later cells stay empty.
  for (size_t i = 0; i < keys.size(); ++i) slot.emplace(keys[i], i);
  auto tags = resident_special_tags(conn, page_ids(rows, "id"));
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto& cells = out.emplace_back(keys.size());
    each_resident_field(row, plain, tags, [&](std::string_view name, const db::Value& value) {
      // Fields that are not among the keys are dropped. Cells for keys the row lacks keep the
      // empty text they were created with.
      if (auto at = slot.find(name); at != slot.end()) cells[at->second] = value_text(value, name);
    });
  }
  return out;
}

Json masked_row_json(const db::Row& row, bool plain) {
  Json j = row_to_json(row);
  mask_row_numbers(j, plain);
  return j;
}

}  // namespace orvel
