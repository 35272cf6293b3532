/*
 * Builds the list source for residents and turns any ListSource into either the page a list route
 * answers or a run of cell batches for the spreadsheet export. list_page reads ids and their count
 * in one step when a search has found ids and the source can read items by id. Otherwise it counts
 * and then reads the page through items. each_cells_batch reads every id once and hands out slices
 * of them, or, without items_of_ids, walks the pages until one comes back short.
 */
#include "features/register/list_sources.h"

#include <algorithm>

#include "base/clock.h"
#include "features/register/resident_query.h"
#include "features/register/resident_rows.h"
#include "http/json_values.h"

namespace orvel {

ListSource resident_source(RequestContext& ctx) {
  Input query = ctx.query(resident_list_model());
  // Both readers below capture the same plain flag, so the page and the export mask identity
  // numbers and phones alike for this viewer and this online choice.
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  ListSource source{resident_list(query, today_local(), plain), query, 5000, {}};
  source.items_of_ids = [plain](db::Connection& conn, const std::vector<int64_t>& ids) {
    return resident_rows_json(conn, read_page_rows(conn, ids), plain);
  };
  source.cells_of_ids = [plain](db::Connection& conn, const std::vector<int64_t>& ids,
                                const std::vector<std::string>& keys) {
    return resident_rows_cells(conn, read_page_rows(conn, ids), plain, keys);
  };
  source.id_column = "r.id";
  // Copies of list and the id reader are captured, because source is returned by value and
  // references into it would not outlive this call.
  source.items = [list = source.list, read = source.items_of_ids](db::Connection& conn,
                                                                   const Input& page) {
    return read(conn, *list.page_ids(conn, "r.id", page));
  };
  return source;
}

Json list_page(db::Connection& conn, const ListSource& source) {
  // The id path needs both parts: has_found means a search produced an id statement, and
  // items_of_ids is what can turn those ids into items.
  if (source.list.has_found() && source.items_of_ids) {
    auto [ids, total] = source.list.page_ids_and_count(conn, source.id_column, source.query);
    return page_json(total, source.items_of_ids(conn, ids));
  }
  int64_t total = source.list.count(conn);
  return page_json(total, source.items(conn, source.query));
}

namespace {

Cells cells_of(const Json& items, const std::vector<std::string>& keys) {
  Cells out;
  out.reserve(items.size());
  for (const auto& item : items) {
    auto& cells = out.emplace_back();
    cells.reserve(keys.size());
    for (const auto& key : keys) {
      auto value = item.find(key);
      // A key the item lacks gives an empty cell, so every row has one cell per key in the order
      // of keys.
      cells.push_back(value == item.end() ? std::string() : json_text(*value));
    }
  }
  return out;
}

}  // namespace

void each_cells_batch(db::Connection& conn, const ListSource& source,
                      const std::vector<std::string>& keys,
                      const std::function<void(Cells cells)>& each) {
  if (source.items_of_ids) {
    std::vector<int64_t> ids = source.list.all_ids(conn, source.id_column);
    auto most = static_cast<size_t>(source.most);
    for (size_t at = 0; at < ids.size(); at += most) {
      // The end is clamped to the id count; for example, 1200 ids with most 500 give the slices
      // 0–500, 500–1000 and 1000–1200.
      auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + most));
      std::vector<int64_t> batch(ids.begin() + static_cast<std::ptrdiff_t>(at), end);
      // cells_of_ids is preferred when set, which skips building Json only to read it back as
      // text.
      each(source.cells_of_ids ? source.cells_of_ids(conn, batch, keys)
                               : cells_of(source.items_of_ids(conn, batch), keys));
    }
    return;
  }
  Json paging = source.query.json();
  paging["page_size"] = source.most;
  // Pages are read until one holds fewer than most items; for example, 1000 rows with most 500
  // read pages 1 and 2 in full and then an empty page 3, which is still handed to each.
  for (int64_t page = 1;; ++page) {
    paging["page"] = page;
    Json items = source.items(conn, source.query.with_values(paging));
    auto count = static_cast<int64_t>(items.size());
    each(cells_of(items, keys));
    if (count < source.most) break;
  }
}

}  // namespace orvel
