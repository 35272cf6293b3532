/*
 * Turns a list answer into a RecordPage; get_record_page is a GET followed by read_record_page.
 */
#include "client/core/calls/record_page.h"

#include "client/core/json_text.h"

namespace orvel::client {

RecordPage read_record_page(const Json& answer) {
  RecordPage page;
  if (!answer.is_object()) return page;
  if (auto items = answer.find("items"); items != answer.end() && items->is_array()) {
    page.items.assign(items->begin(), items->end());
  }
  if (auto summary = answer.find("summary"); summary != answer.end() && summary->is_object()) {
    page.summary = *summary;
  }
  if (auto total = answer.find("total"); total != answer.end()) page.total = as_number(*total);
  // A missing or zero total falls back to the row count: {"items": [a, b, c]} with no total gives
  // total 3.
  if (page.total == 0) page.total = static_cast<long long>(page.items.size());
  return page;
}

RecordPage get_record_page(const std::string& path, const Params& query) {
  return read_record_page(api().get(path, query));
}

}  // namespace orvel::client
