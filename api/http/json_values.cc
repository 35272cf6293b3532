#include "http/json_values.h"

#include "db/derived_columns.h"

namespace orvel {

namespace {

// A text stored under a column ending in "amount" leaves as a number when it reads as one.
std::optional<double> amount_of(const std::string& text, std::string_view column) {
  if (column.size() < 6 || column.substr(column.size() - 6) != "amount") return std::nullopt;
  return db::to_double(db::Value(text));
}

// Whether the text goes out between quotes as it is: valid UTF-8 with nothing to escape.
bool needs_no_escape(std::string_view text) {
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void append_dumped(std::string& out, const Json& json) {
  out += json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json value_to_json(const db::Value& v, std::string_view column) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    if (auto n = amount_of(*s, column)) return *n;
    return *s;
  }
  return nullptr;
}

std::string value_text(const db::Value& v, std::string_view column) {
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* s = std::get_if<std::string>(&v); s && !amount_of(*s, column)) return *s;
  return json_text(value_to_json(v, column));
}

void append_json_string(std::string& out, std::string_view text) {
  if (!needs_no_escape(text)) return append_dumped(out, Json(std::string(text)));
  out += '"';
  out += text;
  out += '"';
}

void append_json_value(std::string& out, const db::Value& v, std::string_view column) {
  if (auto* i = std::get_if<int64_t>(&v)) {
    out += std::to_string(*i);
  } else if (auto* s = std::get_if<std::string>(&v); s && !amount_of(*s, column)) {
    append_json_string(out, *s);
  } else if (std::holds_alternative<std::monostate>(v)) {
    out += "null";
  } else {
    append_dumped(out, value_to_json(v, column));  // numbers with fractions, as Json writes them
  }
}

// The rows of one query share their column list, so which columns are shown is looked at once
// a query, not once a row.
const std::vector<bool>& shown_columns(const db::Row& row) {
  thread_local std::shared_ptr<const db::Columns> seen;
  thread_local std::vector<bool> shown;
  if (row.column_list() != seen || !seen) {
    seen = row.column_list();
    shown.clear();
    for (const auto& column : row.columns()) shown.push_back(!db::is_derived_column(column));
  }
  return shown;
}

Json row_to_json(const db::Row& row) {
  Json out = Json::object();
  const auto& cols = row.columns();
  const auto& vals = row.values();
  const auto& shown = shown_columns(row);
  // A row's column names are unique, so each is appended without the ordered object's search
  // for an existing key (which made a wide row quadratic).
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(cols.size() + 4);  // room for the few fields routes add, without a copy
  for (size_t i = 0; i < cols.size() && i < vals.size(); ++i) {
    if (!shown[i]) continue;
    members.Container::emplace_back(cols[i], value_to_json(vals[i], cols[i]));
  }
  return out;
}

Json rows_to_json(const std::vector<db::Row>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(row_to_json(r));
  return out;
}

Json page_json(int64_t total, Json items) {
  Json out = Json::object();
  out["total"] = total;
  out["items"] = std::move(items);
  return out;
}

db::Value json_to_value(const Json& v) {
  if (v.is_null()) return std::monostate{};
  if (v.is_boolean()) return int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

std::optional<int64_t> json_id(const Json& v) {
  if (v.is_number_integer() && v.get<int64_t>() != 0) return v.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> value_id(const db::Value& v) {
  auto id = db::to_int(v);
  return id && *id != 0 ? id : std::nullopt;
}

double json_number(const Json& v) {
  return v.is_number() ? v.get<double>() : 0.0;
}

}  // namespace orvel
