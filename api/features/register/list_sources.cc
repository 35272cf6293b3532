#include "features/register/list_sources.h"

#include "base/clock.h"
#include "features/register/resident_query.h"
#include "features/register/resident_rows.h"
#include "http/json_values.h"

namespace orvel {

ListSource resident_source(RequestContext& ctx) {
  Input query = ctx.query(resident_list_model());
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  ListSource source{resident_list(query, today_local(), plain), query, 5000, {}};
  source.items = [list = source.list, plain](db::Connection& conn, const Input& page) {
    return resident_rows_json(conn, read_page_rows(conn, *list.page_ids(conn, "r.id", page)),
                              plain);
  };
  return source;
}

Json list_page(db::Connection& conn, const ListSource& source) {
  int64_t total = source.list.count(conn);
  return page_json(total, source.items(conn, source.query));
}

}  // namespace orvel
