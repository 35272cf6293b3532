#pragma once
// The register lists as sources of rows: the filtered, ordered list a request asks for, and
// how a page of it becomes the items the list route answers. The list routes answer one page;
// the spreadsheet export reads every page, so an export holds exactly what the list shows.

#include <functional>

#include "base/json.h"
#include "db/connection.h"
#include "http/paged_list.h"
#include "http/request_context.h"
#include "http/validation.h"

namespace orvel {

struct SpecialKind;

// Rows of a spreadsheet's cells.
using Cells = std::vector<std::vector<std::string>>;

struct ListSource {
  PagedList list;
  Input query;         // the request's query read by the list's own model
  int64_t most = 500;  // the largest page the list serves
  // The items of the page query names (its page and page_size), masked as the request asks.
  std::function<Json(db::Connection&, const Input& query)> items;
  // For a list whose rows are read by id: the items of these ids, in their order. A whole
  // reading of such a list sorts it once rather than once a page.
  std::function<Json(db::Connection&, const std::vector<int64_t>& ids)> items_of_ids = {};
  // The same items as cells, the text of each key's value: set for the list of the most rows,
  // whose export would otherwise spend most of its time making and dropping their Json.
  std::function<Cells(db::Connection&, const std::vector<int64_t>& ids,
                      const std::vector<std::string>& keys)>
      cells_of_ids = {};
  std::string id_column = {};
};

ListSource house_source(RequestContext& ctx);
ListSource household_source(RequestContext& ctx);
ListSource resident_source(RequestContext& ctx);
ListSource register_source(RequestContext& ctx, const SpecialKind& kind);

// The page's items as the list route answers them: {"total", "items"}. The rows a search finds
// are found once for the page and its count, for a list whose rows are read by id.
Json list_page(db::Connection& conn, const ListSource& source);

// Every item of the list in its order as cells, the text of each key's value (empty for a key
// the item lacks), handed to each a batch of at most source.most items at a time, so that no
// more than a batch is held.
void each_cells_batch(db::Connection& conn, const ListSource& source,
                      const std::vector<std::string>& keys,
                      const std::function<void(Cells cells)>& each);

}  // namespace orvel
