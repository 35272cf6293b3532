#include "features/changes/change_log_query.h"

#include <array>
#include <string_view>

#include "base/text.h"
#include "db/sql_text.h"

namespace orvel {

namespace {

Model make_model() {
  return paged({text("entity_type").def(""), integer("entity_id"), text("action").def(""),
                text("q").def(""), boolean("online").def(true)},
               50, 200);
}

// Every table the listing reads. Its kept counts and pages stay exact because each change_logs
// row is written through a connection of this process (the change writer, in the routes'
// transactions). Rows another program adds — orvel-gen's history into a database a server is
// serving, a SQL console — show only once kept results age out (http/kept_results.h).
constexpr std::array<std::string_view, 2> kTables = {"change_logs", "users"};

// The values of a number's entry are matched whole, as the register matches masked numbers: a
// part would let the user recover a number digit by digit.
const std::string kMaskedSearch = std::string("(x.detail") + kLike + " OR u.username" + kLike +
                                  " OR (x.field_name IN ('id_card', 'phone') AND "
                                  "(x.old_value = %s OR x.new_value = %s))"
                                  " OR (x.field_name NOT IN ('id_card', 'phone') AND "
                                  "(x.old_value" +
                                  kLike + " OR x.new_value" + kLike + ")))";

void add_search(PagedList& list, const std::string& q, bool plain) {
  if (plain) {
    list.search({"x.detail", "x.old_value", "x.new_value", "u.username"}, q, true);
    return;
  }
  std::string part = like_contains(q);
  list.where(kMaskedSearch, {part, part, q, q, part, part});
}

}  // namespace

const Model& change_log_list_model() {
  static const Model model = make_model();
  return model;
}

PagedList change_log_list(const Input& query, bool plain) {
  PagedList list(" FROM change_logs x LEFT JOIN users u ON u.id = x.user_id");
  if (auto entity = trim(query.text("entity_type")); !entity.empty()) {
    list.where("x.entity_type = %s", {entity});
  }
  if (auto id = query.opt_integer("entity_id"); id && *id != 0) {
    list.where("x.entity_id = %s", {*id});
  }
  if (auto action = trim(query.text("action")); !action.empty()) {
    list.where("x.action = %s", {action});
  }
  if (auto q = trim(query.text("q")); !q.empty()) {
    add_search(list, q, plain);
  } else {
    list.count_from(" FROM change_logs x");
  }
  list.order_by("x.id DESC");
  list.keep_while_unchanged(kTables);
  return list;
}

std::vector<db::Row> change_log_page(db::Connection& conn, const PagedList& list,
                                     const Input& query) {
  auto ids = list.page_ids(conn, "x.id", query);
  if (ids->empty()) return {};
  return conn.query(
      "SELECT x.*, u.username, u.display_name FROM change_logs x "
      "LEFT JOIN users u ON u.id = x.user_id WHERE x.id IN (" +
          placeholders(ids->size()) + ") ORDER BY x.id DESC",
      db::Params(ids->begin(), ids->end()));
}

}  // namespace orvel
