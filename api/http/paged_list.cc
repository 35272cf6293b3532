/*
 * Builds a list's statements from pieces that the builder methods store: a FROM, an optional
 * derived table of found rows read first, WHERE conditions with their values, and an ORDER BY.
 * count, rows, page_ids and all_ids assemble the SQL from these pieces only when they are called.
 * Values sit in args_ in the order of their placeholders in the SQL: first the found rows', then
 * each condition's in the order where was called, then the page window's. Results go through
 * kept_results when tables were named, otherwise straight to the connection.
 */
#include "http/paged_list.h"

#include <algorithm>
#include <stdexcept>

#include "base/masking.h"
#include "base/text.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"
#include "http/json_values.h"

namespace orvel {

PagedList& PagedList::count_from(std::string from) {
  count_from_ = std::move(from);
  return *this;
}

PagedList& PagedList::found_by(const std::string& ids, const db::Params& args,
                               const std::string& id_column) {
  // The found rows' placeholders come before every WHERE condition's in the statement, so their
  // values go to the front of args_ even when where was called first.
  found_ = " (" + ids + ") found";
  args_.insert(args_.begin(), args.begin(), args.end());
  return where(id_column + " = found.id");
}

std::string PagedList::from_found(const std::string& from) const {
  constexpr std::string_view kFrom = " FROM ";
  if (found_.empty()) return from;
  // STRAIGHT_JOIN makes MySQL read the found rows first and then look each one up. For example, '
  // FROM residents r' becomes ' FROM (SELECT id ...) found STRAIGHT_JOIN residents r'. A FROM
  // without the leading ' FROM ' could not be spliced in this way, so it throws.
  if (from.rfind(kFrom, 0) != 0) throw std::logic_error("a list's FROM begins with \" FROM \"");
  return " FROM" + found_ + " STRAIGHT_JOIN " + from.substr(kFrom.size());
}

PagedList& PagedList::where(std::string condition, const db::Params& args) {
  // The first condition opens the WHERE clause and each later one is joined with AND, so every
  // condition must hold.
  where_ += (where_.empty() ? " WHERE " : " AND ") + condition;
  args_.insert(args_.end(), args.begin(), args.end());
  return *this;
}

PagedList& PagedList::search(const std::vector<std::string>& columns, std::string_view q,
                             bool plain, const std::vector<std::string>& name_columns) {
  std::string needle = trim(q);
  // A blank or all-space q adds no condition and no values.
  if (needle.empty()) return *this;
  auto condition = search_condition(columns, needle, plain, name_columns);
  return where(condition.sql, db::Params(condition.args.begin(), condition.args.end()));
}

PagedList& PagedList::order_by(std::string order) {
  order_ = std::move(order);
  return *this;
}

PagedList& PagedList::walk_order_when_many(std::string table, std::string alias,
                                            std::string index) {
  walk_ = Indexed{std::move(table), std::move(alias), std::move(index)};
  return *this;
}

PagedList& PagedList::count_in_index(std::string table, std::string alias, std::string index) {
  counted_in_ = Indexed{std::move(table), std::move(alias), std::move(index)};
  return *this;
}

std::string PagedList::Indexed::from(db::Connection& conn) const {
  return " FROM " + table + " " + alias + db::index_hint(conn, table, index);
}

PagedList& PagedList::keep_while_unchanged(std::span<const std::string_view> tables) {
  kept_tables_ = tables;
  return *this;
}

PagedList& PagedList::count_kept_while_unchanged(std::span<const std::string_view> tables) {
  count_tables_ = tables;
  return *this;
}

std::string PagedList::count_sql(db::Connection& conn) const {
  // The count index comes first, then count_from, then the list's own FROM; count_from_ stays
  // empty unless count_from or ids_from set it.
  std::string from = counted_in_           ? counted_in_->from(conn)
                     : count_from_.empty() ? from_
                                           : count_from_;
  return "SELECT COUNT(*)" + from_found(from) + where_;
}

PagedList& PagedList::ids_from(std::string from) {
  // from_ is replaced as well, so rows, the pages of ids and all_ids all read this lighter FROM
  // too.
  from_ = from;
  count_from_ = std::move(from);
  return *this;
}

PagedList& PagedList::counted_by(
    std::function<std::optional<int64_t>(db::Connection&)> counter) {
  counter_ = std::move(counter);
  return *this;
}

int64_t PagedList::count(db::Connection& conn) const {
  if (counter_) {
    // A counter that has no answer falls through to counting the rows.
    if (auto counted = counter_(conn)) return *counted;
  }
  std::string sql = count_sql(conn);
  // Tables named for the count win over the list's kept tables.
  if (!count_tables_.empty()) return kept_count(conn, sql, args_, count_tables_);
  if (!kept_tables_.empty()) return kept_count(conn, sql, args_, kept_tables_);
  // A NULL or non-numeric result counts as zero.
  return db::to_int(conn.scalar(sql, args_)).value_or(0);
}

db::Params PagedList::page_args(const Input& paging) const {
  db::Params args = args_;
  // The window's two values come after every condition's, matching the LIMIT %s OFFSET %s at the
  // end of page_ids_sql.
  push_page_window(paging, &args);
  return args;
}

std::string PagedList::page_ids_sql(const std::string& id_column, const std::string& from) const {
  return "SELECT " + id_column + from_found(from.empty() ? from_ : from) + where_ + " ORDER BY " +
         order_ + " LIMIT %s OFFSET %s";
}

std::vector<db::Row> PagedList::rows(db::Connection& conn, const std::string& columns,
                                     const Input& paging) const {
  return conn.query(page_ids_sql(columns), page_args(paging));
}

KeptIds PagedList::page_ids(db::Connection& conn, const std::string& id_column,
                            const Input& paging, std::optional<int64_t> total) const {
  std::string from;
  // A walk passes about page end × rows / matches entries, a sort takes every match: below a
  // thousand matches, or fifty times the page end, the sort costs less.
  int64_t page_end = paging.integer("page") * paging.integer("page_size");
  // Example: page 3 of 20 gives a page end of 60, so the bar is max(1000, 3000) = 3000. A total of
  // 2500 sorts and 5000 walks the index. Without a total the list always sorts.
  if (walk_ && total && *total >= std::max<int64_t>(1000, 50 * page_end)) {
    from = walk_->from(conn);
  }
  auto sql = page_ids_sql(id_column, from);
  auto args = page_args(paging);
  // The kept key is the whole SQL with its values, so a walked read and a sorted read of the same
  // page are kept apart.
  if (!kept_tables_.empty()) return kept_ids(conn, sql, args, kept_tables_);
  auto ids = std::make_shared<std::vector<int64_t>>();
  for (const auto& row : conn.query(sql, args))
    ids->push_back(db::to_int(row.values()[0]).value_or(0));
  return ids;
}

std::pair<std::vector<int64_t>, int64_t> PagedList::page_ids_and_count(
    db::Connection& conn, const std::string& id_column, const Input& paging) const {
  std::pair<std::vector<int64_t>, int64_t> out{{}, 0};
  // Without found rows the count can be a separate statement, kept or not; with them, counting
  // separately would read the found rows again.
  if (!has_found()) {
    out.second = count(conn);
    out.first = *page_ids(conn, id_column, paging, out.second);
    return out;
  }
  // COUNT(*) OVER () repeats the total of every match on each row of the page, so the last row's
  // value is the total.
  for (const auto& row : conn.query(page_ids_sql(id_column + ", COUNT(*) OVER ()"),
                                    page_args(paging))) {
    out.first.push_back(db::to_int(row.values()[0]).value_or(0));
    out.second = db::to_int(row.values()[1]).value_or(0);
  }
  // A page past the last row comes back empty and carries no total, so the rows are counted by
  // themselves. On page 1, an empty result means the total really is zero.
  if (out.first.empty() && paging.integer("page") > 1) out.second = count(conn);
  return out;
}

std::vector<int64_t> PagedList::all_ids(db::Connection& conn,
                                        const std::string& id_column) const {
  std::vector<int64_t> ids;
  // There is no LIMIT and no index walk here, and nothing is kept: every match is sorted in one
  // statement.
  for (const auto& row :
       conn.query("SELECT " + id_column + from_found(from_) + where_ + " ORDER BY " + order_,
                  args_)) {
    ids.push_back(db::to_int(row.values()[0]).value_or(0));
  }
  return ids;
}

Json PagedList::masked_page(db::Connection& conn, const std::string& columns,
                             const Input& paging, bool plain,
                             const std::function<void(const db::Row&, Json&)>& shape) const {
  // The total and the rows come from two statements.
  int64_t total = count(conn);
  Json items = Json::array();
  for (const auto& row : rows(conn, columns, paging)) {
    Json item = row_to_json(row);
    // Masking runs before shape, so shape sees the masked item but still has the unmasked row.
    mask_row_numbers(item, plain);
    if (shape) shape(row, item);
    items.push_back(std::move(item));
  }
  return Json{{"items", std::move(items)},
              {"total", total},
              {"page", paging.integer("page")},
              {"page_size", paging.integer("page_size")}};
}

Json PagedList::page(db::Connection& conn, const std::string& columns, const Input& paging) const {
  int64_t total = count(conn);
  return page_json(total, rows_to_json(rows(conn, columns, paging)));
}

}  // namespace orvel
