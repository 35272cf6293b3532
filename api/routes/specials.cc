// The special registers' routes, the same four for every kind of the register table:
// GET /api/K (paged list with search and masking), POST /api/K, PUT /api/K/{rid},
// DELETE /api/K/{rid}.

#include <algorithm>
#include <limits>

#include "core/json_values.h"
#include "core/masking.h"
#include "core/sql_text.h"
#include "core/text.h"
#include "core/validation.h"
#include "routes/modules.h"
#include "routes/special_kinds.h"
#include "routes/special_registers.h"

namespace orvel {

namespace {

// The refusals of a create, by what the register is tied to.
struct OwnerTexts {
  const char* missing;
  const char* unknown;
  const char* already;  // followed by the label
};
constexpr OwnerTexts kResidentTexts{"请先选择户籍居民", "所选居民不存在", "该居民已是"};
constexpr OwnerTexts kHouseholdTexts{"请先选择户籍户", "所选户籍户不存在", "该户籍户已是"};

// Any owner other than kResident gets the household texts.
const OwnerTexts& owner_texts(const SpecialKind& kind) {
  return kind.owner == SpecialOwner::kResident ? kResidentTexts : kHouseholdTexts;
}

// The model holds q and online, then the fields of paging(20, 500), then, for a kind with a list
// filter, that filter's parameter, which defaults to empty.
Model list_query(const SpecialKind& kind) {
  Model model = {text("q").def(""), boolean("online").def(true)};
  for (auto& field : paging(20, 500)) model.push_back(field);
  if (kind.list_filter) model.push_back(text(kind.list_filter->param).def(""));
  return model;
}

// Takes the items by value, so the page's rows are masked in this copy and returned.
Json masked(Json items, bool plain) {
  for (auto& item : items) mask_row_numbers(item, plain);
  return items;
}

// An owner reference counts only when it is a JSON integer other than 0. Example: 15 gives 15,
// while "15", null or 0 give none, which a create refuses with the missing text.
std::optional<int64_t> linked_id(const Json& v) {
  if (v.is_number_integer() && v.get<int64_t>() != 0) return v.get<int64_t>();
  return std::nullopt;
}

// A detail field that is not a string is logged as an empty detail.
std::string detail_text(const Json& v) {
  return v.is_string() ? v.get<std::string>() : "";
}

// Binds values in kind.fields order, the same order insert_row and update_row use for their column
// lists.
db::Params bound(const SpecialKind& kind, const Json& values) {
  db::Params params;
  for (const auto& field : kind.fields) params.push_back(json_to_value(values[field]));
  return params;
}

// Table and column names come from the kind, and only values are bound. Returns 0 when the driver
// gives no last row id.
int64_t insert_row(db::Connection& conn, const SpecialKind& kind, const Json& values) {
  auto result = conn.execute("INSERT INTO " + kind.table + " (" + join(kind.fields, ", ") +
                                 ") VALUES (" + placeholders(kind.fields.size()) + ")",
                             bound(kind, values));
  return result.lastrowid.value_or(0);
}

// id is bound after the field values, for the WHERE clause.
void update_row(db::Connection& conn, const SpecialKind& kind, int64_t id, const Json& values) {
  std::vector<std::string> sets;
  for (const auto& field : kind.fields) sets.push_back(field + "=%s");
  db::Params params = bound(kind, values);
  params.push_back(id);
  conn.execute("UPDATE " + kind.table + " SET " + join(sets, ", ") + " WHERE id=%s", params);
}

std::optional<db::Row> row_by_id(db::Connection& conn, const SpecialKind& kind, int64_t id) {
  return conn.query_one("SELECT * FROM " + kind.table + " WHERE id=%s", {id});
}

// Fills the copied fields from the owner record, whatever the body says; refuses a missing or
// unknown owner.
void take_owner_fields(db::Connection& conn, const SpecialKind& kind, int64_t owner_id,
                       Json& values) {
  if (kind.owner == SpecialOwner::kResident) {
    auto resident = conn.query_one("SELECT name, id_card, phone, gender FROM residents WHERE id=%s",
                                   {owner_id});
    if (!resident) fail(400, owner_texts(kind).unknown);
    values["name"] = resident->text("name");
    values["id_card"] = resident->text("id_card");
    values["phone"] = resident->text("phone");
    std::string gender = resident->text("gender");
    values["gender"] = gender.empty() ? "未知" : gender;
    return;
  }
  auto household = conn.query_one("SELECT head_name FROM households WHERE id=%s", {owner_id});
  if (!household) fail(400, owner_texts(kind).unknown);
  // When head_name is blank after trimming, the body's head_name is left as it was; otherwise the
  // stored value, untrimmed, replaces it.
  if (std::string head = household->text("head_name"); !trim(head).empty()) {
    values["head_name"] = head;
  }
}

// Each handler captures kind_ptr, so the kind outlives this call, while the reference kind is used
// only during registration. The list query model is built once here and kept in the GET handler.
void register_kind(App& app, const Facilities& f, std::shared_ptr<const SpecialKind> kind_ptr) {
  const SpecialKind& kind = *kind_ptr;
  const std::string base = "/api/" + kind.table;
  const std::string not_found = kind.label + "不存在";

  app.get(base, [&f, kind_ptr, query_model = list_query(kind)](const Request& req) -> Response {
    const SpecialKind& kind = *kind_ptr;
    User user = f.current_user(req);
    Input query = parse_query(req, query_model);
    // A kind whose mask is off always shows plain numbers, whatever the user or the online flag.
    bool plain = Facilities::can_see_plain(user, query.boolean("online")) || !kind.mask;

    std::vector<std::string> conditions;
    db::Params args;
    // Only a non-blank q adds a condition. Its args are pushed before the filter's, in the order
    // the WHERE text uses them.
    if (std::string q = trim(query.text("q")); !q.empty()) {
      auto search = search_condition(kind.search, q, plain);
      conditions.push_back(search.sql);
      args.insert(args.end(), search.args.begin(), search.args.end());
    }
    if (kind.list_filter) {
      std::string value = trim(query.text(kind.list_filter->param));
      const auto& allowed = kind.list_filter->values;
      // A filter value outside the kind's allowed list, including empty, is ignored rather than
      // refused, so every row is listed. Only an allowed value reaches the SQL, and then as a
      // bound value.
      if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) {
        conditions.push_back(kind.list_filter->param + "=%s");
        args.push_back(value);
      }
    }
    std::string where = conditions.empty() ? "" : " WHERE " + join(conditions, " AND ");

    auto conn = f.db();
    if (kind.ensure_schema) kind.ensure_schema(*conn);
    int64_t total =
        db::to_int(conn->scalar("SELECT COUNT(*) FROM " + kind.table + where, args)).value_or(0);
    // The page window is appended after the count, so the count binds only the filter args, while
    // the page query binds the filter args followed by LIMIT and OFFSET.
    push_page_window(query, &args);
    auto rows = conn->query(
        "SELECT * FROM " + kind.table + where + " ORDER BY id DESC LIMIT %s OFFSET %s", args);
    Json page = page_json(total, masked(rows_to_json(rows), plain));
    page["online"] = plain;
    return page;
  });

  app.post(base, [&f, kind_ptr](const Request& req) -> Response {
    const SpecialKind& kind = *kind_ptr;
    User user = f.require_write(req);
    Input body = parse_body(req, kind.body);
    Json values = register_values(kind, body, nullptr);
    const OwnerTexts& texts = owner_texts(kind);
    // The owner is checked before a connection is taken; with no owner the answer is 400 with the
    // missing text.
    auto owner_id = linked_id(values[owner_column(kind)]);
    if (!owner_id) fail(400, texts.missing);

    int64_t id = 0;
    {
      auto conn = f.db();
      if (kind.ensure_schema) kind.ensure_schema(*conn);
      // Copies the owner's fields before the duplicate test, so an unknown owner is refused first.
      // A second register row for the same owner then gives 400.
      take_owner_fields(*conn, kind, *owner_id, values);
      auto existing = conn->query_one(
          "SELECT id FROM " + kind.table + " WHERE " + owner_column(kind) + "=%s LIMIT 1",
          {*owner_id});
      if (existing) fail(400, texts.already + kind.label + "，请勿重复添加");
      // prepare sees the values with the owner fields already filled in, and after_write receives
      // the new id.
      if (kind.prepare) kind.prepare(*conn, values);
      id = insert_row(*conn, kind, values);
      if (kind.after_write) kind.after_write(*conn, id, values);
    }
    f.write_log(user.id, "create", kind.table, id, detail_text(values[kind.detail_field]));
    return Json{{"id", id}};
  });

  app.put(base + "/{rid}", [&f, kind_ptr, not_found](const Request& req) -> Response {
    const SpecialKind& kind = *kind_ptr;
    User user = f.require_write(req);
    int64_t rid = path_int(req, "rid");
    Input body = parse_body(req, kind.body);
    {
      auto conn = f.db();
      if (kind.ensure_schema) kind.ensure_schema(*conn);
      auto stored = row_by_id(*conn, kind, rid);
      if (!stored) fail(404, not_found);
      // Update passes the stored row to register_values, where create passes nullptr. The owner
      // record is not read again here.
      Json values = register_values(kind, body, &*stored);
      if (kind.prepare) kind.prepare(*conn, values);
      update_row(*conn, kind, rid, values);
      if (kind.after_write) kind.after_write(*conn, rid, values);
    }
    f.write_log(user.id, "update", kind.table, rid);
    return Json{{"ok", true}};
  });

  // Performs a hard delete: end_register_benefits runs on the stored row first, then the row is
  // removed. Unlike the other three routes, this one does not call ensure_schema.
  app.del(base + "/{rid}", [&f, kind_ptr, not_found](const Request& req) -> Response {
    const SpecialKind& kind = *kind_ptr;
    User user = f.require_write(req);
    int64_t rid = path_int(req, "rid");
    {
      auto conn = f.db();
      auto stored = row_by_id(*conn, kind, rid);
      if (!stored) fail(404, not_found);
      end_register_benefits(*conn, kind, *stored);
      conn->execute("DELETE FROM " + kind.table + " WHERE id=%s", {rid});
    }
    f.write_log(user.id, "delete", kind.table, rid);
    return Json{{"ok", true}};
  });
}

}  // namespace

// Registers one set of four routes for each kind returned by household_register_kinds().
void register_specials(App& app, const Facilities& f) {
  for (const auto& kind : household_register_kinds()) register_kind(app, f, kind);
}

}  // namespace orvel
