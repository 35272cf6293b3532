#pragma once
// How database values leave the server as JSON, for every route: dates YYYY-MM-DD and
// timestamps YYYY-MM-DD HH:MM:SS (as both database modes hand them back), columns ending in
// "amount" as numbers, NULL as null. The pinyin markers of names (db/name_pinyin.h) are the
// server's own and never leave it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "db/row.h"

namespace orvel {

Json value_to_json(const db::Value& v, std::string_view column);
// The same value as the text of a spreadsheet's cell: text as it is, a number as the Json
// writes it, null as empty text.
std::string value_text(const db::Value& v, std::string_view column);
Json row_to_json(const db::Row& row);
Json rows_to_json(const std::vector<db::Row>& rows);

// Which columns of the row an answer shows (not the derived ones), by position.
const std::vector<bool>& shown_columns(const db::Row& row);

// The same values written straight into an answer's text, exactly as the Json above dumps
// them (invalid UTF-8 replaced): a page of hundreds of wide rows is written without making
// its Json first.
void append_json_string(std::string& out, std::string_view text);
void append_json_value(std::string& out, const db::Value& v, std::string_view column);

// {"total": total, "items": items}, the items moved in: a braced Json list would copy the
// whole page.
Json page_json(int64_t total, Json items);

// A JSON value (from a request) as a database value to bind.
db::Value json_to_value(const Json& v);

// A row id from a value: whole and non-zero (0 means "not linked", as null does).
std::optional<int64_t> json_id(const Json& v);
// The same for a stored reference column (a household id of a resident row): none for null and 0.
std::optional<int64_t> value_id(const db::Value& v);
// A number, or 0 for anything else.
double json_number(const Json& v);

}  // namespace orvel
