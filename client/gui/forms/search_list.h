#pragma once
// The search-and-choose block of the pickers: a line of explanation, a search entry with its
// "查询" button, and a list of the records found, one line each. The first search runs at once;
// Enter in the entry searches again.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "client/core/api.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orvel::client {

class DialogShell;

struct SearchListSetup {
  QString intro{};        // the line above the search
  QString placeholder{};  // of the search entry
  QString header{};       // of the list
  QString query_text{};   // the search button
  QString name{};         // object names: {name}_search, {name}_query, {name}_list
  // Loads the records for the query parameters (q, page, page_size, online), on a worker.
  std::function<std::vector<Json>(const Params&)> load{};
  std::function<std::string(const Json&)> line{};  // how one record reads in the list
};

struct SearchList {
  DialogShell* dialog = nullptr;
  QLineEdit* search = nullptr;
  QPushButton* query = nullptr;
  QTreeWidget* list = nullptr;
  std::vector<Json> records;  // row for row as the list shows them
  SearchListSetup setup;

  // The record of the selected row, or nullptr when no row is selected.
  const Json* selected() const;
};

// Adds the block to the dialog's body (later fields go below it) and starts the first search.
// A failed search shows "错误" with the translated text.
std::shared_ptr<SearchList> add_search_list(DialogShell* dialog, SearchListSetup setup);

}  // namespace orvel::client
