#pragma once
// A register list: the rows of a FROM clause that pass every condition, counted, and read one
// page at a time in a fixed order. Every list route builds its query here: conditions with
// their bound values, a search over columns (LIKE escaped, masked numbers matched whole), the
// paging window of the list's query. A large register opts into kept results
// (http/kept_results.h): its count and pages of ids then stay while its tables are unchanged.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "db/connection.h"
#include "http/kept_results.h"
#include "http/validation.h"

namespace orvel {

class PagedList {
 public:
  // from: " FROM houses h LEFT JOIN ...".
  explicit PagedList(std::string from) : from_(std::move(from)) {}

  // A lighter FROM for counting, for lists whose conditions need no join.
  PagedList& count_from(std::string from);
  // A lighter FROM for counting and for the pages of ids, for lists that read their rows by id
  // and whose conditions need no join.
  PagedList& ids_from(std::string from);
  // The rows a search finds through an index of its own ("SELECT id ..."), with the values its
  // placeholders bind: read once, before the FROM's tables, each then looked up by id_column
  // ("r.id"). Left to choose, MySQL would walk a county's register in the list's order and look
  // for every row among them.
  PagedList& found_by(const std::string& ids, const db::Params& args,
                      const std::string& id_column);
  // A condition of the WHERE clause, with the values its placeholders bind.
  PagedList& where(std::string condition, const db::Params& args = {});
  // q, trimmed, contained in any of the columns, or a pinyin q begun by the pinyin of a name in
  // name_columns (db/sql_text.h search_condition); nothing when q is blank.
  PagedList& search(const std::vector<std::string>& columns, std::string_view q, bool plain,
                    const std::vector<std::string>& name_columns = {});
  PagedList& order_by(std::string order);
  // For a list of one table (ids_from " FROM table alias") whose conditions have indexes of
  // their own: the database may read every matching row through them and sort, which costs
  // what the matches are. When many rows match, a page is read instead by walking the index
  // of the list's order, which passes about page end × rows / matches entries.
  PagedList& walk_order_when_many(std::string table, std::string alias, std::string index);
  // For a list of one table whose conditions need no join: the rows are counted in this index,
  // which holds every row the conditions keep and is narrower than the table.
  PagedList& count_in_index(std::string table, std::string alias, std::string index);
  // Keeps the count and the pages of ids while these tables (every one the list reads) are
  // unchanged.
  PagedList& keep_while_unchanged(std::span<const std::string_view> tables);

  // Keeps the count while these tables are unchanged instead: for a count that depends on
  // fewer tables than the list reads, or on a table that stands for what the count reads of
  // another (db/resident_counts.h).
  PagedList& count_kept_while_unchanged(std::span<const std::string_view> tables);
  // A count kept elsewhere that answers for the list's conditions; when it has no answer the
  // rows are counted.
  PagedList& counted_by(std::function<std::optional<int64_t>(db::Connection&)> counter);
  // The number of all matching rows.
  int64_t count(db::Connection& conn) const;
  // The page's rows ("SELECT " + columns + FROM ...), the window from the query's page and
  // page_size (paging() of http/validation.h).
  std::vector<db::Row> rows(db::Connection& conn, const std::string& columns,
                            const Input& paging) const;
  // The answer of a plain list: {"total", "items"} with the page's rows as they are read.
  Json page(db::Connection& conn, const std::string& columns, const Input& paging) const;
  // The answer of a list whose rows hold identity numbers and phones: {"items", "total",
  // "page", "page_size"}, each row's numbers masked unless plain, then given its finishing
  // touches by shape when there is one.
  Json masked_page(db::Connection& conn, const std::string& columns, const Input& paging,
                   bool plain,
                   const std::function<void(const db::Row&, Json&)>& shape = {}) const;
  // The page's ids alone (id_column of each row), for lists that read their wide rows by id;
  // total, the count of the list when known, lets a list walk its order when many match.
  KeptIds page_ids(db::Connection& conn, const std::string& id_column, const Input& paging,
                   std::optional<int64_t> total = std::nullopt) const;
  // The page's ids and the number of every matching row. A list whose rows a search finds
  // (found_by) reads both with one statement, which would otherwise find them once for each (the
  // count is read by itself when the page lies past the last row); any other list counts, then
  // reads its page as page_ids does.
  std::pair<std::vector<int64_t>, int64_t> page_ids_and_count(db::Connection& conn,
                                                              const std::string& id_column,
                                                              const Input& paging) const;
  bool has_found() const { return !found_.empty(); }
  // Every matching id in the list's order, from one sort: what a reader of the whole list
  // (the export) walks instead of a deep page after page.
  std::vector<int64_t> all_ids(db::Connection& conn, const std::string& id_column) const;

  // The SQL and values of the count and of the page of ids, which name the filter and the
  // page.
  std::string count_sql(db::Connection& conn) const;
  std::string page_ids_sql(const std::string& id_column, const std::string& from = "") const;
  db::Params page_args(const Input& paging) const;
  const std::string& where_sql() const { return where_; }
  const db::Params& args() const { return args_; }

 private:
  // The FROM clause read after the rows found, if any.
  std::string from_found(const std::string& from) const;

  std::string from_, count_from_, found_, where_, order_;
  db::Params args_;  // those of the rows found first
  std::span<const std::string_view> kept_tables_, count_tables_;
  std::function<std::optional<int64_t>(db::Connection&)> counter_;
  // A table read through one of its indexes.
  struct Indexed {
    std::string table, alias, index;
    std::string from(db::Connection& conn) const;
  };
  std::optional<Indexed> walk_, counted_in_;
};

}  // namespace orvel
