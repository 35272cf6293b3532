/*
 * Builds the bodies of the dispute create and update dialogs from what was typed. A failed check
 * returns a null body, the refusal text and the key of the field to point at. The update keeps the
 * record's links and occurrence date and edits only the remaining fields.
 */
#include "client/core/forms/dispute_save.h"

#include "base/text.h"
#include "client/core/forms/form_values.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// The members are filled in declaration order: body, refusal, field.
DisputeSave refuse(std::string text, std::string field) {
  return {Json(), std::move(text), std::move(field)};
}

std::string entered_or(const Json& entered, const char* key, const std::string& fallback) {
  std::string text = trim(member_text(entered, key));
  return text.empty() ? fallback : text;
}

}  // namespace

DisputeSave new_dispute(const Json& entered) {
  std::string title = trim(member_text(entered, "title"));
  if (title.empty()) return refuse("请填写标题", "title");
  Json body = {{"title", title},
               {"category", entered_or(entered, "category", "矛盾调解")},
               {"status", entered_or(entered, "status", "待处理")}};
  // Each id must be blank, which sends null, or a whole number. The first bad one refuses, naming
  // its label, as in "网格ID请填写整数".
  for (const auto& [key, label] : {std::pair{"household_id", "户籍户ID"},
                                   std::pair{"resident_id", "居民ID"},
                                   std::pair{"grid_id", "网格ID"}}) {
    FormValue id = whole_number(member_text(entered, key));
    if (!id.ok) return refuse(std::string(label) + "请填写整数", key);
    body[key] = id.value;
  }
  FormValue occurred = optional_date(member_text(entered, "occur_date"));
  if (!occurred.ok) return refuse("发生日期请填写如 2024-05-01", "occur_date");
  body["occur_date"] = occurred.value;
  for (const char* key : {"content", "result", "handler_name", "remark"}) {
    body[key] = trim(member_text(entered, key));
  }
  return {body, "", ""};
}

DisputeSave changed_dispute(const Json& record, const Json& entered, const std::string& today) {
  std::string title = trim(member_text(entered, "title"));
  if (title.empty()) return refuse("请填写标题", "title");
  // A blank status keeps the record's own. The same holds for the category further down.
  std::string status = entered_or(entered, "status", member_text(record, "status"));
  FormValue closed = optional_date(member_text(entered, "close_date"));
  if (!closed.ok) return refuse("办结日期请填写如 2024-05-01", "close_date");
  // A blank close date is filled with today only when the status is "已办结". A typed date is kept
  // whatever the status.
  if (closed.value.is_null() && status == "已办结") closed.value = today;
  Json body = {{"title", title}, {"status", status}, {"close_date", closed.value}};
  // The links and the occurrence date come from the record, so the update cannot change them. Keys
  // the record lacks are sent as null.
  for (const char* key : {"household_id", "resident_id", "grid_id", "occur_date"}) {
    body[key] = record.value(key, Json());
  }
  body["category"] = entered_or(entered, "category", member_text(record, "category"));
  // The free texts are always sent trimmed, so emptying one in the dialog clears it on the server.
  for (const char* key : {"content", "result", "handler_name", "remark"}) {
    body[key] = trim(member_text(entered, key));
  }
  return {body, "", ""};
}

}  // namespace orvel::client
