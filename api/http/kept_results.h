#pragma once
// Results kept while the tables they were made from are unchanged. Counting a county's residents
// and ordering them for a page reads all of them, and a list is read again and again between
// two edits; so its count, its pages of ids and its answers are kept.
//
// A kept result is exact for every write made through the connection layer, by this server
// process or another one on the same database (db/table_versions.h): one cheap read of the
// counters per use. It is also dropped after kKeptMaxAge, so that a write by another program
// (an administrator's SQL console) shows within seconds. Requests that miss the
// same result at the same moment wait for one making of it instead of each reading the county.
// Inside an open transaction nothing is kept or taken, since the transaction may still roll
// back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace orvel {

inline constexpr std::chrono::seconds kKeptMaxAge{5};
// Across all kept results; the least recently used go first. A single result larger than an
// eighth of it is made but not kept.
inline constexpr size_t kKeptMaxBytes = 32u << 20;
inline constexpr size_t kKeptMaxResults = 256;

using KeptIds = std::shared_ptr<const std::vector<int64_t>>;
using KeptText = std::shared_ptr<const std::string>;

// The first column of every row `sql` selects, as whole numbers in its order (ids), read on
// `conn` or kept from an earlier reading. `tables` names every table the query reads.
KeptIds kept_ids(db::Connection& conn, const std::string& sql, const db::Params& args,
                 std::span<const std::string_view> tables);

// The number a COUNT query gives, kept the same way.
int64_t kept_count(db::Connection& conn, const std::string& sql, const db::Params& args,
                   std::span<const std::string_view> tables);

// A text (an answer's body) that `make` builds on `conn` from `tables` alone and from what `key`
// and `key_args` name, kept the same way.
KeptText kept_text(db::Connection& conn, const std::string& key, const db::Params& key_args,
                   std::span<const std::string_view> tables,
                   const std::function<std::string()>& make);

}  // namespace orvel
