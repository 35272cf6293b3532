/*
 * Writes change_logs rows. write_change inserts one row on the route's connection. diff_and_log
 * walks a list of fields, compares the text of old and new values, and sends one record per
 * changed field through write_change. install_change_writers puts both functions into the writer
 * table that request contexts record through.
 */
#include "features/changes/change_writer.h"

#include "base/text.h"
#include "features/changes/field_labels.h"

namespace orvel {

namespace {

// The cut applies to the old value, new value and detail only; entity, action and field are stored
// as given.
constexpr size_t kValueChars = 500;

std::string text_of(const Json& row, const std::string& field) {
  auto it = row.find(field);
  return it == row.end() ? std::string() : json_text(*it);
}

}  // namespace

void write_change(db::Connection& conn, std::optional<int64_t> user_id,
                  const ChangeRecord& record) {
  // The eight values bind in column order, and user_id is bound as null when there is no acting
  // user.
  conn.execute(
      "INSERT INTO change_logs (entity_type, entity_id, action, field_name, old_value, "
      "new_value, detail, user_id) VALUES (%s, %s, %s, %s, %s, %s, %s, %s)",
      {record.entity, record.id, record.action, record.field,
       utf8_prefix(record.old_value, kValueChars), utf8_prefix(record.new_value, kValueChars),
       utf8_prefix(record.detail, kValueChars), user_id ? db::Value(*user_id) : db::Value()});
}

void diff_and_log(db::Connection& conn, std::optional<int64_t> user_id, const std::string& entity,
                  int64_t id, const Json& old_row, const Json& new_values,
                  const std::vector<std::string>& fields, const std::string& action) {
  for (const auto& field : fields) {
    std::string before = text_of(old_row, field), after = text_of(new_values, field);
    if (before == after) continue;
    // The detail joins the field's label with 变更: phone becomes 手机号变更, and an unlabelled field
    // keeps its own name.
    write_change(conn, user_id,
                 {entity, id, action, field, before, after, field_label(field) + "变更"});
  }
}

void install_change_writers(ChangeWriters& writers) {
  writers.write_change = write_change;
  writers.diff_and_log = diff_and_log;
}

}  // namespace orvel
