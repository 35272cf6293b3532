#include "features/register/list_sources.h"

#include <algorithm>

#include "base/clock.h"
#include "features/register/resident_query.h"
#include "features/register/resident_rows.h"
#include "http/json_values.h"

namespace orvel {

ListSource resident_source(RequestContext& ctx) {
  Input query = ctx.query(resident_list_model());
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  ListSource source{resident_list(query, today_local(), plain), query, 5000, {}};
  source.items_of_ids = [plain](db::Connection& conn, const std::vector<int64_t>& ids) {
    return resident_rows_json(conn, read_page_rows(conn, ids), plain);
  };
  source.id_column = "r.id";
  source.items = [list = source.list, read = source.items_of_ids](db::Connection& conn,
                                                                   const Input& page) {
    return read(conn, *list.page_ids(conn, "r.id", page));
  };
  return source;
}

Json list_page(db::Connection& conn, const ListSource& source) {
  if (source.list.has_join() && source.items_of_ids) {
    auto [ids, total] = source.list.page_ids_and_count(conn, source.id_column, source.query);
    return page_json(total, source.items_of_ids(conn, ids));
  }
  int64_t total = source.list.count(conn);
  return page_json(total, source.items(conn, source.query));
}

void each_batch(db::Connection& conn, const ListSource& source,
                const std::function<void(Json items)>& each) {
  if (source.items_of_ids) {
    std::vector<int64_t> ids = source.list.all_ids(conn, source.id_column);
    auto most = static_cast<size_t>(source.most);
    for (size_t at = 0; at < ids.size(); at += most) {
      auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + most));
      each(source.items_of_ids(conn, std::vector<int64_t>(ids.begin() + at, end)));
    }
    return;
  }
  Json paging = source.query.json();
  paging["page_size"] = source.most;
  for (int64_t page = 1;; ++page) {
    paging["page"] = page;
    Json items = source.items(conn, source.query.with_values(paging));
    auto count = static_cast<int64_t>(items.size());
    each(std::move(items));
    if (count < source.most) break;
  }
}

}  // namespace orvel
