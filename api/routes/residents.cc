// Residents: the register's main list with its filters, the resident record, editing with the
// identity-number step, duplicate checks, change history and the special-register
// synchronisation, soft deletion and the identity-number check.

#include "core/clock.h"
#include "core/id_card.h"
#include "core/json_values.h"
#include "core/sql_text.h"
#include "core/text.h"
#include "core/validation.h"
#include "routes/modules.h"
#include "routes/references.h"
#include "routes/register_tags.h"
#include "routes/resident_query.h"
#include "routes/resident_rows.h"
#include "routes/special_registers.h"

namespace orvel {

namespace {

// Lists the fields a create or update body may carry: the resident's own columns, then those of
// resident_special_fields(), which sync_resident_specials later reads from the same body. gender
// defaults to 未知 and must be one of the three values, and a blank birth_date counts as absent.
Model resident_body_model() {
  Model m = {
      id_ref("household_id"),
      text("name").required().max_len(64),
      column_text("id_card", 32),
      column_text("phone", 32),
      text("gender").def("未知").one_of({"男", "女", "未知"}),
      date("birth_date").blank_as_default(),
      column_text("relation", 32),
      column_text("ethnicity", 32),
      column_text("education", 32),
      column_text("identity_info", 255),
      column_text("work_info", 255),
      column_text("remark", 500),
  };
  for (const auto& f : resident_special_fields()) m.push_back(f);
  return m;
}

// Built once, on first use, and then shared by every request; initialising a function-local static
// is thread-safe in C++11.
const Model& resident_body() {
  static const Model model = resident_body_model();
  return model;
}

// These fields are compared between the stored row and the new body when an update is logged.
// birth_date and the special-register fields are not part of that diff.
const std::vector<std::string> kDiffedFields = {
    "household_id", "name",      "id_card",       "phone",     "gender", "relation",
    "ethnicity",    "education", "identity_info", "work_info", "remark"};

// The resident body after the identity-number step.
Input read_resident_body(const Request& req) {
  auto body = parse_body(req, resident_body());
  // The values returned by the identity-number step replace those of the parsed body. Everything
  // downstream, including the duplicate check, the write and the diff, sees the adjusted values.
  return body.with_values(apply_id_card_to_resident_body(body.json()));
}

// Binds values in the column order of the INSERT and UPDATE below, so a reordering must change all
// three together. A missing household_id and a missing or empty birth_date become SQL NULL. The
// four free-text columns are trimmed; the others are stored as sent.
db::Params resident_values(const Input& body) {
  auto household = body.opt_integer("household_id");
  auto birth = body.opt_text("birth_date");
  return {household ? db::Value(*household) : db::Value(),
          body.text("name"),
          body.text("id_card"),
          body.text("phone"),
          body.text("gender"),
          birth && !birth->empty() ? db::Value(*birth) : db::Value(),
          body.text("relation"),
          trim(body.text("ethnicity")),
          trim(body.text("education")),
          trim(body.text("identity_info")),
          trim(body.text("work_info")),
          body.text("remark")};
}

// Refuses with 400, naming the live resident with the lowest id that holds the same trimmed
// number. Residents in the recycle bin are not counted, and exclude lets an update skip its own
// row. An empty or all-space number is never checked, so any number of residents may have none.
void refuse_duplicate_id_card(db::Connection& conn, const std::string& id_card,
                              std::optional<int64_t> exclude) {
  std::string number = trim(id_card);
  if (number.empty()) return;
  std::string sql = "SELECT id, name FROM residents WHERE deleted_at IS NULL AND id_card=%s";
  db::Params args{number};
  if (exclude) {
    sql += " AND id<>%s";
    args.push_back(*exclude);
  }
  if (auto dup = conn.query_one(sql + " ORDER BY id LIMIT 1", args)) {
    fail(400, "身份证号已存在：#" + std::to_string(dup->integer("id")) + " " + dup->text("name"));
  }
}

// Forwards to the change writer when the facilities have one. With none, change history is skipped
// and the request still succeeds.
void write_change(const Facilities& f, db::Connection& conn, int64_t user_id,
                  const std::string& type, int64_t id, const std::string& action,
                  const std::string& field, const std::string& old_value,
                  const std::string& new_value, const std::string& detail) {
  if (auto& writer = f.change_writers().write_change) {
    writer(conn, user_id, type, id, action, field, old_value, new_value, detail);
  }
}

}  // namespace

void register_residents(App& app, const Facilities& f) {
  // Builds the count and page SQL from bound values only. The body comes from resident_list_body,
  // which may return the kept answer of an earlier identical request instead of querying again.
  app.get("/api/residents", [&f](const Request& req) -> Response {
    User user = f.current_user(req);
    auto query = parse_query(req, resident_list_model());
    bool plain = Facilities::can_see_plain(user, query.boolean("online"));
    Date today = today_local();
    auto sql = resident_list_sql(query, today, plain);
    auto conn = f.db();
    return Response::bytes(*resident_list_body(*conn, sql, plain, today), "application/json");
  });

  // Returns one record together with the lowest-id row of each of the three special registers,
  // keyed veteran, party_member and disabled. A register with no row for the resident is left out
  // of specials. Here online defaults to true.
  app.get("/api/residents/{rid}", [&f](const Request& req) -> Response {
    User user = f.current_user(req);
    int64_t id = path_int(req, "rid");
    auto query = parse_query(req, {boolean("online").def(true)});
    bool plain = Facilities::can_see_plain(user, query.boolean("online"));
    auto conn = f.db();
    auto row =
        conn->query_one(std::string(kResidentColumns) + kResidentJoins + " WHERE r.id = %s", {id});
    // The query does not test deleted_at, so a resident in the recycle bin is still returned here.
    if (!row) fail(404, "居民不存在");
    Json specials = Json::object();
    const std::pair<const char*, const char*> registers[] = {{"veterans", "veteran"},
                                                             {"party_members", "party_member"},
                                                             {"disabled_persons", "disabled"}};
    for (const auto& [table, key] : registers) {
      if (auto first = conn->query_one(
              std::string("SELECT * FROM ") + table + " WHERE resident_id = %s ORDER BY id LIMIT 1",
              {id})) {
        specials[key] = masked_row_json(*first, plain);
      }
    }
    auto tags = resident_special_tags(*conn, {id});
    return Json{{"item", resident_row_json(*row, plain, tags)}, {"specials", specials}};
  });

  app.post("/api/residents", [&f](const Request& req) -> Response {
    User user = f.require_write(req);
    auto body = read_resident_body(req);
    int64_t id = 0;
    {
      auto conn = f.db();
      // Runs before any write, so sync_resident_specials below works on the ensured schema.
      ensure_special_schema(*conn);
      // The duplicate and household checks come before the INSERT, so a refused body writes
      // nothing.
      refuse_duplicate_id_card(*conn, body.text("id_card"), std::nullopt);
      require_reference(*conn, Reference::kHousehold, body.opt_integer("household_id"));
      // When the driver gives no last row id, id becomes 0, and that 0 is then used for the
      // specials, the history and the answer.
      id = conn->execute(
                   "INSERT INTO residents (household_id, name, id_card, phone, gender, birth_date, "
                   "relation, ethnicity, education, identity_info, work_info, remark) "
                   "VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
                   resident_values(body))
               .lastrowid.value_or(0);
      sync_resident_specials(*conn, id, body);
      std::string name = body.text("name");
      write_change(f, *conn, user.id, "resident", id, "create", "", "", "", name);
      // A new resident placed in a household is also recorded in that household's history as
      // move_in, with the name as the new value.
      if (auto household = body.opt_integer("household_id")) {
        write_change(f, *conn, user.id, "household", *household, "move_in", "member", "", name,
                     "新增成员");
      }
    }
    f.write_log(user.id, "create", "resident", id, body.text("name"));
    return Json{{"id", id}};
  });

  app.put("/api/residents/{rid}", [&f](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "rid");
    auto body = read_resident_body(req);
    {
      auto conn = f.db();
      ensure_special_schema(*conn);
      // Runs before the 404 test, excluding this id, so a duplicate number is refused even when
      // the row itself is missing.
      refuse_duplicate_id_card(*conn, body.text("id_card"), id);
      auto old = conn->query_one("SELECT * FROM residents WHERE id = %s", {id});
      if (!old) fail(404, "居民不存在");
      require_changed_reference(*conn, Reference::kHousehold, body.opt_integer("household_id"),
                                (*old)["household_id"]);
      auto args = resident_values(body);
      // The row id is bound last, for WHERE id=%s.
      args.push_back(id);
      conn->execute(
          "UPDATE residents SET household_id=%s, name=%s, id_card=%s, phone=%s, gender=%s, "
          "birth_date=%s, relation=%s, ethnicity=%s, education=%s, identity_info=%s, "
          "work_info=%s, remark=%s WHERE id=%s",
          args);
      sync_resident_specials(*conn, id, body);

      Json new_values = body.json();
      // Trims the logged values the same way resident_values trims what is stored. A change in
      // surrounding spaces alone is therefore not logged for these four fields.
      for (const char* trimmed : {"ethnicity", "education", "identity_info", "work_info"}) {
        new_values[trimmed] = trim(body.text(trimmed));
      }
      if (auto& diff_and_log = f.change_writers().diff_and_log) {
        // row_to_json(*old) is the row as it was before the UPDATE, since it was read earlier;
        // only kDiffedFields are compared.
        diff_and_log(*conn, user.id, "resident", id, row_to_json(*old), new_values, kDiffedFields,
                     "update");
      }
      std::string name = body.text("name");
      std::string old_household = old->text("household_id");
      auto new_id = body.opt_integer("household_id");
      // Both sides are compared as text. Example: household 12 to 7 gives move_in, logged on
      // household 12 with the name as the old value and on 7 with it as the new value. Household
      // 12 to none gives move_out, logged on 12 only.
      std::string new_household = new_id ? std::to_string(*new_id) : "";
      if (old_household != new_household) {
        std::string action = new_household.empty() ? "move_out" : "move_in";
        if (auto old_id = db::to_int((*old)["household_id"])) {
          write_change(f, *conn, user.id, "household", *old_id, action, "member", name, "",
                       "成员变更");
        }
        if (new_id) {
          write_change(f, *conn, user.id, "household", *new_id, action, "member", "", name,
                       "成员变更");
        }
      }
      // A change of relation is logged as its own action besides the diff, compared as sent
      // without trimming.
      std::string old_relation = old->text("relation"), new_relation = body.text("relation");
      if (old_relation != new_relation) {
        write_change(f, *conn, user.id, "resident", id, "relation_change", "relation", old_relation,
                     new_relation, "与户主关系变更");
      }
    }
    f.write_log(user.id, "update", "resident", id);
    return Json{{"ok", true}};
  });

  // Performs a soft delete: only deleted_at is set, to the local time now. The row, its
  // special-register rows and its history are left in place. A resident already in the recycle bin
  // gives 404, so a second delete does not move the timestamp.
  app.del("/api/residents/{rid}", [&f](const Request& req) -> Response {
    User user = f.require_write(req);
    int64_t id = path_int(req, "rid");
    {
      auto conn = f.db();
      if (!conn->query_one("SELECT id FROM residents WHERE id = %s AND deleted_at IS NULL", {id})) {
        fail(404, "居民不存在或已在回收站");
      }
      conn->execute("UPDATE residents SET deleted_at = %s WHERE id = %s", {now_local_text(), id});
    }
    f.write_log(user.id, "soft_delete", "resident", id);
    return Json{{"ok", true}, {"soft", true}};
  });

  // Unlike refuse_duplicate_id_card, this lists every live holder of the number, ordered by id,
  // with each row masked. plain depends only on the role not being viewer, not on can_see_plain or
  // an online flag.
  app.get("/api/check/id_card", [&f](const Request& req) -> Response {
    User user = f.current_user(req);
    auto query = parse_query(req, {text("id_card").def(""), integer("exclude_id")});
    std::string number = trim(query.text("id_card"));
    // An empty number never matches, the same as in refuse_duplicate_id_card.
    if (number.empty()) return Json{{"exists", false}, {"items", Json::array()}};
    std::string sql =
        "SELECT id, name, id_card, phone, household_id FROM residents "
        "WHERE deleted_at IS NULL AND id_card = %s";
    db::Params args{number};
    if (auto exclude = query.opt_integer("exclude_id")) {
      sql += " AND id <> %s";
      args.push_back(*exclude);
    }
    auto conn = f.db();
    auto rows = conn->query(sql + " ORDER BY id", args);
    bool plain = user.role != "viewer";
    Json items = Json::array();
    for (const auto& row : rows) items.push_back(masked_row_json(row, plain));
    return Json{{"exists", !rows.empty()}, {"items", items}};
  });
}

}  // namespace orvel
