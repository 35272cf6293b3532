/*
 * Checks request input against a Model, a list of Field declarations, and yields an Input or
 * throws ValidationError with one {loc, msg, type, ctx} entry per failing field. parse_body reads
 * JSON, parse_query and parse_form gather text values, and all three pass through validate. For
 * each field, validate settles absence or blank, then null, then coerce to the field's kind, then
 * check_constraints, and collects every field's error before throwing. Input keeps the values, the
 * names the request carried and the declared names, and every accessor goes through declared().
 * The paging helpers turn page and page_size into SQL LIMIT/OFFSET values or an in-memory row
 * range.
 */
#include "http/validation.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/clock.h"
#include "base/json_input.h"
#include "base/text.h"
#include "db/value.h"

namespace orvel {

namespace {

// Only name and kind are set; the rest keep Field's defaults: optional, nullable, no limits. Lists
// use it with an empty name for their elements.
Field make(std::string name, FieldKind kind) {
  Field f;
  f.name = std::move(name);
  f.kind = kind;
  return f;
}

// One failure. ctx stays null unless a constraint fills it, and error_entry leaves a null ctx out.
struct Problem {
  std::string msg;
  std::string type;
  Json ctx = nullptr;
};

// `item`: the list element at fault, when it is one.
Json error_entry(const std::string& where, const std::string& field, const Problem& p,
                 std::optional<size_t> item = std::nullopt) {
  // loc is [where, field], plus the element index for a list, e.g. ["body", "tags", 2] for the
  // third tag.
  Json e;
  e["loc"] = Json::array({where, field});
  if (item) e["loc"].push_back(*item);
  e["msg"] = p.msg;
  e["type"] = p.type;
  if (!p.ctx.is_null()) e["ctx"] = p.ctx;
  return e;
}

std::string limit_text(double v) {
  return db::format_double(v);
}

// Whole bounds under 1e15 in magnitude go out as integers, so 0.0 shows as 0 and 2147483647.0 as
// 2147483647, while 0.5 stays 0.5. The bound keeps the cast inside int64 and the value exact.
Json limit_json(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
  return v;
}

// Python's int() of text: surrounding blanks, an optional sign, digits.
std::optional<int64_t> parse_int_text(std::string_view s) {
  // Blanks are trimmed and one '+' is dropped, while from_chars reads a '-' itself. The whole rest
  // must be consumed and must not be empty, so " 7 " gives 7 but "12a", "+" and "" give nothing,
  // as does a value beyond int64.
  std::string t = trim(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t out = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

// Non-finite results are refused, so a float field never holds infinity or NaN.
std::optional<double> parse_float_text(std::string_view s) {
  auto d = db::to_double(db::Value(std::string(s)));
  if (d && std::isfinite(*d)) return d;
  return std::nullopt;
}

std::optional<bool> parse_bool_text(std::string_view s) {
  // Matched after trimming and lowering, so " YES " is true and "2" is refused.
  std::string t = to_lower_ascii(trim(s));
  for (const char* yes : {"1", "on", "t", "true", "y", "yes"}) {
    if (t == yes) return true;
  }
  for (const char* no : {"0", "off", "f", "false", "n", "no"}) {
    if (t == no) return false;
  }
  return std::nullopt;
}

// YYYY-M-D with a real calendar date, returned as YYYY-MM-DD.
std::optional<std::string> parse_date_text(std::string_view s) {
  // Four-digit year, one- or two-digit month and day. The digit check before stoi keeps out signs
  // and blanks, and at most four digits cannot overflow an int. So "2024-3-5" becomes
  // "2024-03-05", while "24-03-05" and "2024-02-30" are refused.
  auto parts = split(s, '-');
  if (parts.size() != 3 || parts[0].size() != 4 || parts[1].empty() || parts[1].size() > 2 ||
      parts[2].empty() || parts[2].size() > 2) {
    return std::nullopt;
  }
  int v[3];
  for (int i = 0; i < 3; ++i) {
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    v[i] = std::stoi(parts[i]);
  }
  if (!is_valid_date(v[0], v[1], v[2])) return std::nullopt;
  return format_date({v[0], v[1], v[2]});
}

std::string python_number_text(const Json& v) {
  // Integers keep their exact digits; only other numbers go through float_text.
  if (v.is_number_integer()) return v.dump();
  return float_text(v.get<double>());
}

// These carry no ctx. They are shared by coerce, kind_problem, parse_body and path_int.
const Problem kNotInt{"value is not a valid integer", "type_error.integer"};
const Problem kNotFloat{"value is not a valid float", "type_error.float"};
const Problem kNotBool{"value could not be parsed to a boolean", "type_error.bool"};
const Problem kNotDate{"invalid date format", "value_error.date"};
const Problem kNotStr{"str type expected", "type_error.str"};
const Problem kNotList{"value is not a valid list", "type_error.list"};
const Problem kNotDict{"value is not a valid dict", "type_error.dict"};
const Problem kNone{"none is not an allowed value", "type_error.none.not_allowed"};
const Problem kMissing{"field required", "value_error.missing"};

// Coerces one JSON value to the field's kind; returns the problem when it cannot (and the list
// element it lies in).
std::optional<Problem> coerce(const Field& f, const Json& in, Json* out,
                              std::optional<size_t>* item_at = nullptr) {
  // Text takes strings as they are, booleans as "True"/"False" and numbers as their text; arrays
  // and objects are refused. Int takes booleans as 1/0 and truncates floats toward zero (3.9 gives
  // 3, -3.9 gives -3), refusing beyond 9e18 so the cast stays in range.
  switch (f.kind) {
    case FieldKind::kText:
      if (in.is_string()) {
        *out = in;
      } else if (in.is_boolean()) {
        *out = in.get<bool>() ? "True" : "False";
      } else if (in.is_number()) {
        *out = python_number_text(in);
      } else {
        return kNotStr;
      }
      return std::nullopt;
    case FieldKind::kInt:
      if (in.is_boolean()) {
        *out = in.get<bool>() ? 1 : 0;
      } else if (in.is_number_unsigned() &&
                 in.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return kNotInt;
      } else if (in.is_number_integer()) {
        *out = in.get<int64_t>();
      } else if (in.is_number_float()) {
        double d = in.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return kNotInt;
        *out = static_cast<int64_t>(std::trunc(d));
      } else if (in.is_string()) {
        auto v = parse_int_text(in.get<std::string>());
        if (!v) return kNotInt;
        *out = *v;
      } else {
        return kNotInt;
      }
      return std::nullopt;
    case FieldKind::kFloat:
      if (in.is_boolean()) {
        *out = in.get<bool>() ? 1.0 : 0.0;
      } else if (in.is_number()) {
        *out = in.get<double>();
      } else if (in.is_string()) {
        auto v = parse_float_text(in.get<std::string>());
        if (!v) return kNotFloat;
        *out = *v;
      } else {
        return kNotFloat;
      }
      return std::nullopt;
    // Only the integers 0 and 1 count as numbers here; 2 and the float 1.0 are refused.
    case FieldKind::kBool:
      if (in.is_boolean()) {
        *out = in;
      } else if (in.is_number_integer() && (in.get<int64_t>() == 0 || in.get<int64_t>() == 1)) {
        *out = in.get<int64_t>() == 1;
      } else if (in.is_string()) {
        auto v = parse_bool_text(in.get<std::string>());
        if (!v) return kNotBool;
        *out = *v;
      } else {
        return kNotBool;
      }
      return std::nullopt;
    case FieldKind::kDate:
      if (!in.is_string()) return kNotDate;
      if (auto d = parse_date_text(in.get<std::string>())) {
        *out = *d;
        return std::nullopt;
      }
      return kNotDate;
    // With item_kind set, each element is coerced through a nameless field, so a null element is
    // refused unless that kind accepts it, and elements get no constraints. The first bad element
    // stops the loop and its index goes out through item_at.
    case FieldKind::kList:
      if (!in.is_array()) return kNotList;
      *out = Json::array();
      for (size_t i = 0; i < in.size(); ++i) {
        // The copy is what is kept when the list declares no element kind.
        Json item = in[i];
        if (f.item_kind) {
          if (auto problem = coerce(make("", *f.item_kind), in[i], &item)) {
            if (item_at) *item_at = i;
            return problem;
          }
        }
        out->push_back(std::move(item));
      }
      return std::nullopt;
    case FieldKind::kObject:
      if (!in.is_object()) return kNotDict;
      *out = in;
      return std::nullopt;
    case FieldKind::kAny:
      *out = in;
      return std::nullopt;
  }
  // Reached only for a value outside the enumeration.
  return kNotStr;
}

// Checks follow the JSON type of the coerced value, not the field's kind, so an any field holding
// text still meets its length and choices. Within each group the first failing check is returned.
std::optional<Problem> check_constraints(const Field& f, const Json& v) {
  if (v.is_string()) {
    // Length is counted with utf8_length, not bytes.
    size_t n = utf8_length(v.get<std::string>());
    if (f.min_chars && n < *f.min_chars) {
      return Problem{
          "ensure this value has at least " + std::to_string(*f.min_chars) + " characters",
          "value_error.any_str.min_length", Json{{"limit_value", *f.min_chars}}};
    }
    if (f.max_chars && n > *f.max_chars) {
      return Problem{
          "ensure this value has at most " + std::to_string(*f.max_chars) + " characters",
          "value_error.any_str.max_length", Json{{"limit_value", *f.max_chars}}};
    }
    if (!f.choices.empty()) {
      bool found = false;
      // Choices are compared exactly, case included. For choices a and b the message reads
      // "unexpected value; permitted: 'a', 'b'".
      for (const auto& c : f.choices) found = found || c == v.get<std::string>();
      if (!found) {
        std::string permitted;
        Json given = Json::array();
        for (const auto& c : f.choices) {
          permitted += (permitted.empty() ? "'" : ", '") + c + "'";
          given.push_back(c);
        }
        return Problem{"unexpected value; permitted: " + permitted, "value_error.const",
                       Json{{"given", v}, {"permitted", given}}};
      }
    }
  }
  if (v.is_array() && f.min_items && v.size() < *f.min_items) {
    return Problem{"ensure this value has at least " + std::to_string(*f.min_items) + " items",
                   "value_error.list.min_items", Json{{"limit_value", *f.min_items}}};
  }
  if (v.is_number()) {
    double d = v.get<double>();
    // Each bound is written as a negated comparison, so a NaN fails it. Integers are compared as
    // doubles.
    if (f.above && !(d > *f.above)) {
      return Problem{"ensure this value is greater than " + limit_text(*f.above),
                     "value_error.number.not_gt", Json{{"limit_value", limit_json(*f.above)}}};
    }
    if (f.min && !(d >= *f.min)) {
      return Problem{"ensure this value is greater than or equal to " + limit_text(*f.min),
                     "value_error.number.not_ge", Json{{"limit_value", limit_json(*f.min)}}};
    }
    if (f.below && !(d < *f.below)) {
      return Problem{"ensure this value is less than " + limit_text(*f.below),
                     "value_error.number.not_lt", Json{{"limit_value", limit_json(*f.below)}}};
    }
    if (f.max && !(d <= *f.max)) {
      return Problem{"ensure this value is less than or equal to " + limit_text(*f.max),
                     "value_error.number.not_le", Json{{"limit_value", limit_json(*f.max)}}};
    }
  }
  return std::nullopt;
}

// What a number too large to read is refused with: the type error of the field's kind. A
// field of any kind takes numbers too (coordinates), and this one is no valid float.
Problem kind_problem(FieldKind kind) {
  // Text falls out of the switch to the last return.
  switch (kind) {
    case FieldKind::kInt:
      return kNotInt;
    case FieldKind::kFloat:
    case FieldKind::kAny:
      return kNotFloat;
    case FieldKind::kBool:
      return kNotBool;
    case FieldKind::kDate:
      return kNotDate;
    case FieldKind::kList:
      return kNotList;
    case FieldKind::kObject:
      return kNotDict;
    case FieldKind::kText:
      break;
  }
  return kNotStr;
}

// Validates a name -> raw JSON map against the model. Fields named in out_of_range held a
// number too large to read and are refused whatever they hold now.
Input validate(const std::string& where, const Model& model,
               const std::function<const Json*(const std::string&)>& lookup,
               const std::set<std::string>& out_of_range = {}) {
  Json values = Json::object();
  std::set<std::string> present;
  Json errors = Json::array();
  for (const auto& f : model) {
    // An out-of-range field counts as sent and is refused without its value being read, even if it
    // is optional.
    if (out_of_range.count(f.name)) {
      present.insert(f.name);
      errors.push_back(error_entry(where, f.name, kind_problem(f.kind)));
      continue;
    }
    const Json* raw = lookup(f.name);
    // Blank means null or text that is empty after trimming.
    bool blank =
        raw && (raw->is_null() || (raw->is_string() && trim(raw->get<std::string>()).empty()));
    // A blank value that blank_is_absent treats as not sent is still recorded as present. So for
    // an id_ref sent as "" the value is the null default, yet has() is true.
    if (!raw || (f.blank_is_absent && blank)) {
      if (raw) present.insert(f.name);
      if (f.is_required) {
        errors.push_back(error_entry(where, f.name, kMissing));
      } else {
        values[f.name] = f.default_value;
      }
      continue;
    }
    present.insert(f.name);
    // required() and a non-null def() both clear nullable, so for those fields an explicit null is
    // an error and not the default.
    if (raw->is_null()) {
      if (f.nullable) {
        values[f.name] = nullptr;
      } else {
        errors.push_back(error_entry(where, f.name, kNone));
      }
      continue;
    }
    Json v;
    std::optional<size_t> item;
    // Each field yields at most one error: a coercion failure skips its constraints.
    if (auto problem = coerce(f, *raw, &v, &item)) {
      errors.push_back(error_entry(where, f.name, *problem, item));
      continue;
    }
    if (auto problem = check_constraints(f, v)) {
      errors.push_back(error_entry(where, f.name, *problem));
      continue;
    }
    values[f.name] = std::move(v);
  }
  // Thrown only after every field is checked, so one answer lists all the faults. On success each
  // model field has a key in values, which Input's declared set relies on.
  if (!errors.empty()) throw ValidationError{std::move(errors)};
  return Input(std::move(values), std::move(present));
}

}  // namespace

Field text(std::string name) {
  return make(std::move(name), FieldKind::kText);
}
Field integer(std::string name) {
  return make(std::move(name), FieldKind::kInt);
}
Field number(std::string name) {
  return make(std::move(name), FieldKind::kFloat);
}
Field boolean(std::string name) {
  return make(std::move(name), FieldKind::kBool);
}
Field date(std::string name) {
  return make(std::move(name), FieldKind::kDate);
}
Field list(std::string name) {
  return make(std::move(name), FieldKind::kList);
}
Field object(std::string name) {
  return make(std::move(name), FieldKind::kObject);
}
Field any(std::string name) {
  return make(std::move(name), FieldKind::kAny);
}

Field id_ref(std::string name) {
  // "" or null gives null, "12" gives 12, and "-1" or 2147483648 fails a bound.
  return integer(std::move(name))
      .blank_as_default()
      .ge(0)
      .le(static_cast<double>(std::numeric_limits<int32_t>::max()));
}

Field column_text(std::string name, size_t max_chars) {
  // The "" default makes the field refuse an explicit null; absent, it reads as "".
  return text(std::move(name)).def("").max_len(max_chars);
}

Model paging(int64_t default_size, int64_t max_size) {
  // page has no upper bound; the page numbers that follow are guarded against overflow elsewhere.
  return {integer("page").def(1).ge(1),
          integer("page_size").def(default_size).ge(1).le(static_cast<double>(max_size))};
}

Model paged(Model fields, int64_t default_size, int64_t max_size) {
  // The list's own fields come first, then page and page_size.
  for (auto& field : paging(default_size, max_size)) fields.push_back(std::move(field));
  return fields;
}

void push_page_window(const Input& query, std::vector<db::Value>* args) {
  // paging() guarantees size >= 1 and page >= 1, so the division is defined and page - 1 is never
  // negative. Page 3 of size 20 binds 20 then 40, in the LIMIT-then-OFFSET order. An offset past
  // int64 is clamped to its maximum.
  int64_t page = query.integer("page"), size = query.integer("page_size");
  int64_t offset = page - 1 > std::numeric_limits<int64_t>::max() / size
                       ? std::numeric_limits<int64_t>::max()
                       : (page - 1) * size;
  args->push_back(size);
  args->push_back(offset);
}

std::pair<size_t, size_t> page_range(const Input& query, size_t count) {
  auto size = static_cast<size_t>(query.integer("page_size"));
  auto pages_before = static_cast<size_t>(query.integer("page") - 1);
  // Compared in pages, so that no multiplication can overflow.
  size_t first = pages_before >= (count + size - 1) / size ? count : pages_before * size;
  return {first, std::min(count, first + size)};
}

Input::Input(Json values, std::set<std::string> present)
    : values_(std::move(values)), present_(std::move(present)) {
  // Declared names are the keys of values, so a model field is declared only if validate wrote a
  // key for it.
  for (const auto& [name, value] : values_.items()) declared_.insert(name);
}

Input Input::with_values(Json values) const {
  // Declared and present names stay those of the original request: a key added in values stays
  // undeclared, and a removed one reads as null.
  Input out(std::move(values), present_);
  out.declared_ = declared_;
  return out;
}

const Json& Input::declared(const std::string& name) const {
  // A declared name with no key reads as a shared static null.
  if (!declared_.count(name)) throw std::logic_error("field not declared by its model: " + name);
  static const Json kNull = nullptr;
  auto it = values_.find(name);
  return it == values_.end() ? kNull : *it;
}

bool Input::has(const std::string& name) const {
  // Called for its check alone, so an undeclared name throws instead of reporting false.
  declared(name);
  return present_.count(name) > 0;
}

bool Input::is_null(const std::string& name) const {
  return declared(name).is_null();
}

const Json& Input::operator[](const std::string& name) const {
  return declared(name);
}

std::string Input::text(const std::string& name) const {
  return opt_text(name).value_or("");
}

std::optional<std::string> Input::opt_text(const std::string& name) const {
  // Booleans read as lowercase "true"/"false" here, whereas coerce gives "True"/"False". Arrays
  // and objects come back as their JSON text.
  const Json& v = (*this)[name];
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return python_number_text(v);
  return v.dump();
}

int64_t Input::integer(const std::string& name) const {
  return opt_integer(name).value_or(0);
}

std::optional<int64_t> Input::opt_integer(const std::string& name) const {
  // Floats are truncated by the cast, and booleans read 1/0. Text, even "5", and null read as
  // nothing, so integer() returns 0.
  const Json& v = (*this)[name];
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return static_cast<int64_t>(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return std::nullopt;
}

double Input::number(const std::string& name) const {
  return opt_number(name).value_or(0.0);
}

std::optional<double> Input::opt_number(const std::string& name) const {
  const Json& v = (*this)[name];
  // Unlike opt_integer, a boolean here is not a number.
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

bool Input::boolean(const std::string& name) const {
  // Numbers read true when non-zero. Text, even "true", and null read false.
  const Json& v = (*this)[name];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

namespace {

[[noreturn]] void refuse_body(Json loc, const std::string& msg, const std::string& type) {
  // One entry with the given loc and no ctx.
  throw ValidationError{Json::array({Json{{"loc", std::move(loc)}, {"msg", msg}, {"type", type}}})};
}

}  // namespace

Input parse_body(const Request& req, const Model& model) {
  OutsideJson body;
  // A blank body is refused only when some field is required. Otherwise it counts as {} and every
  // default applies.
  if (trim(req.body).empty()) {
    bool any_required = false;
    for (const auto& f : model) any_required = any_required || f.is_required;
    if (any_required) refuse_body(Json::array({"body"}), kMissing.msg, kMissing.type);
    body.value = Json::object();
  } else {
    try {
      body = parse_outside_json(req.body);
    } catch (const JsonInputError& e) {
      // Nesting too deep is reported at ["body"] with the parser's own message. Other errors give
      // the byte as a column and one less as a 0-based char, so byte 5 reads "column 5 (char 4)".
      if (e.too_deep) refuse_body(Json::array({"body"}), e.what(), "value_error.jsondecode");
      refuse_body(Json::array({"body", static_cast<int64_t>(e.byte)}),
                  "Expecting value: line 1 column " + std::to_string(e.byte) + " (char " +
                      std::to_string(e.byte > 0 ? e.byte - 1 : 0) + ")",
                  "value_error.jsondecode");
    }
  }
  // Valid JSON that is not an object, such as an array or a number, is refused as a whole.
  if (!body.value.is_object()) refuse_body(Json::array({"body"}), kNotDict.msg, kNotDict.type);
  // The lookup returns pointers into body, which live only while validate runs.
  return validate(
      "body", model,
      [&](const std::string& name) -> const Json* {
        auto it = body.value.find(name);
        return it == body.value.end() ? nullptr : &*it;
      },
      body.out_of_range_keys);
}

namespace {
Input validate_text_values(const std::string& where, const Model& model,
                           const std::function<std::vector<std::string>(const std::string&)>& all) {
  // A name that is not sent stays absent. A list field takes every value as an array of strings,
  // and any other field takes the last, so ?page=1&page=3 reads 3. Coerce then parses these
  // strings like JSON text.
  std::map<std::string, Json> raw;
  for (const auto& f : model) {
    auto values = all(f.name);
    if (values.empty()) continue;
    if (f.kind == FieldKind::kList) {
      raw[f.name] = Json(values);
    } else {
      raw[f.name] = values.back();
    }
  }
  return validate(where, model, [&](const std::string& name) -> const Json* {
    auto it = raw.find(name);
    return it == raw.end() ? nullptr : &it->second;
  });
}
}  // namespace

Input parse_query(const Request& req, const Model& model) {
  // Repeated keys are kept in the request's order, so the last one sent wins for single fields.
  return validate_text_values("query", model, [&](const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [k, v] : req.query) {
      if (k == name) out.push_back(v);
    }
    return out;
  });
}

Input parse_form(const Request& req, const Model& model) {
  return validate_text_values("body", model, [&](const std::string& name) {
    std::vector<std::string> out;
    // A plain field wins over a file part of the same name, and each name gives one value at most,
    // so a list field gets one element at most.
    if (auto it = req.form.find(name); it != req.form.end()) {
      out.push_back(it->second);
    } else if (auto file = req.files.find(name); file != req.files.end()) {
      out.push_back(file->second.filename);
    }
    return out;
  });
}

int64_t path_int(const Request& req, const std::string& name) {
  // Digits only: "+2" or " 3" naming row 2 or 3 would let one record answer to many paths.
  auto it = req.path_params.find(name);
  std::optional<int64_t> v;
  if (it != req.path_params.end() && is_all_digits(it->second)) v = parse_int_text(it->second);
  // A missing parameter, a non-digit one and one too large for int64 all give the same integer
  // error at ["path", name].
  if (!v) throw ValidationError{Json::array({error_entry("path", name, kNotInt)})};
  return *v;
}

}  // namespace orvel
