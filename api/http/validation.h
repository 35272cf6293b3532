#pragma once
// Request models: each body, query or path parameter set is declared once as a list of fields
// and parsed by parse_body / parse_query. A failure answers 422 with detail as the list of
// {loc, msg, type}; the messages are the classic validation-layer English ones, because the
// desktop client translates by those words.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/value.h"
#include "http/http.h"

namespace orvel {

enum class FieldKind { kText, kInt, kFloat, kBool, kDate, kList, kObject, kAny };

struct Field {
  std::string name;
  FieldKind kind = FieldKind::kText;
  bool is_required = false;
  Json default_value = nullptr;  // used when the field is absent
  bool nullable = true;          // null accepted (fields whose default is null)
  std::optional<double> min, max, above, below;
  std::optional<size_t> min_chars, max_chars;
  std::optional<FieldKind> item_kind;  // a list's elements, coerced like fields of that kind
  std::optional<size_t> min_items;
  std::vector<std::string> choices;
  bool blank_is_absent = false;  // blank text and null count as not sent (the default applies)

  Field& required() {
    is_required = true;
    nullable = false;
    return *this;
  }
  Field& optional_null() {
    nullable = true;
    return *this;
  }
  // A default other than null: the field then refuses an explicit null, as the classic layer did.
  Field& def(Json value) {
    nullable = value.is_null();
    default_value = std::move(value);
    return *this;
  }
  Field& ge(double v) {
    min = v;
    return *this;
  }
  Field& le(double v) {
    max = v;
    return *this;
  }
  Field& gt(double v) {
    above = v;
    return *this;
  }
  Field& lt(double v) {
    below = v;
    return *this;
  }
  Field& min_len(size_t n) {
    min_chars = n;
    return *this;
  }
  Field& max_len(size_t n) {
    max_chars = n;
    return *this;
  }
  Field& one_of(std::vector<std::string> values) {
    choices = std::move(values);
    return *this;
  }
  Field& of(FieldKind kind) {
    item_kind = kind;
    return *this;
  }
  Field& min_size(size_t n) {
    min_items = n;
    return *this;
  }
  // For forms that send "" for an empty number or date box.
  Field& blank_as_default() {
    blank_is_absent = true;
    return *this;
  }
};

Field text(std::string name);
Field integer(std::string name);
Field number(std::string name);
Field boolean(std::string name);
Field date(std::string name);  // YYYY-MM-DD text, kept as text
Field list(std::string name);
Field object(std::string name);
Field any(std::string name);
// The id of another row, or null when blank: a whole number 0..2^31-1, as the id columns hold.
Field id_ref(std::string name);
// Text of a column that holds at most max_chars characters, empty by default.
Field column_text(std::string name, size_t max_chars);

using Model = std::vector<Field>;

// Parsed values: every declared field (defaults filled in), and which ones the request carried.
// Reading a field the model does not declare throws std::logic_error: a misspelt name must
// fail in the tests, not read as empty.
class Input {
 public:
  Input(Json values, std::set<std::string> present);

  // Whether the request carried the field at all (absent is not the same as empty).
  bool has(const std::string& name) const;
  bool is_null(const std::string& name) const;
  const Json& operator[](const std::string& name) const;

  // Text of a field; null reads as empty text.
  std::string text(const std::string& name) const;
  std::optional<std::string> opt_text(const std::string& name) const;
  int64_t integer(const std::string& name) const;
  std::optional<int64_t> opt_integer(const std::string& name) const;
  double number(const std::string& name) const;
  std::optional<double> opt_number(const std::string& name) const;
  bool boolean(const std::string& name) const;
  const Json& json() const { return values_; }
  // The same request with changed values of its declared fields (what was sent stays what was
  // sent).
  Input with_values(Json values) const;

 private:
  const Json& declared(const std::string& name) const;

  Json values_;
  std::set<std::string> present_;
  std::set<std::string> declared_;
};

// A failed validation: the 422 list.
struct ValidationError {
  Json errors;
};

Input parse_body(const Request& req, const Model& model);
Input parse_query(const Request& req, const Model& model);
// Fields of a multipart form, read like a query (text values). A file part is a field too, its
// value the file's name: a model declares the file it requires.
Input parse_form(const Request& req, const Model& model);
// A path parameter declared as an integer.
int64_t path_int(const Request& req, const std::string& name);

// The usual paging pair: page >= 1 (default 1), 1 <= page_size <= max (default as given).
Model paging(int64_t default_size, int64_t max_size);
// A list's query: its own fields followed by the paging pair.
Model paged(Model fields, int64_t default_size, int64_t max_size);

// Binds the page's "LIMIT %s OFFSET %s" values of a query parsed with paging(); a page number
// so large that its offset overflows simply lies beyond the last row.
void push_page_window(const Input& query, std::vector<db::Value>* args);

// The rows [first, last) of a list of count rows held in memory that the page of a query parsed
// with paging() shows; a page beyond the last is empty, however large its number.
std::pair<size_t, size_t> page_range(const Input& query, size_t count);

}  // namespace orvel
