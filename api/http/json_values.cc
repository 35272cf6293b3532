#include "http/json_values.h"

#include "db/derived_columns.h"

namespace orvel {

Json value_to_json(const db::Value& v, std::string_view column) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    if (column.size() >= 6 && column.substr(column.size() - 6) == "amount") {
      if (auto n = db::to_double(v)) return *n;
    }
    return *s;
  }
  return nullptr;
}

namespace {

// Which columns of a row an answer shows: not the derived ones. The rows of one query share
// their column list, so it is looked at once a query, not once a row.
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

}  // namespace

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
