#pragma once
// Results of list queries kept while the tables they read are unchanged. Counting a county's
// residents and ordering them for a page reads all of them; a list is read again and again
// between two edits, so its count and its pages of ids are kept, and a request reads only the
// page's own rows.
//
// A kept result is exact for every write made through this process (db/table_versions.h). It
// is also dropped after kKeptMaxAge, so that a write by another program (an administrator's SQL
// console, a second server on the same MariaDB) shows within seconds. Requests that miss the
// same result at the same moment wait for one reading of it instead of each reading the county.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace orvel {

using KeptIds = std::shared_ptr<const std::vector<int64_t>>;

inline constexpr std::chrono::seconds kKeptMaxAge{5};
// About 16 MiB of numbers across all kept results; the least recently used go first.
inline constexpr size_t kKeptMaxNumbers = 2'000'000;
inline constexpr size_t kKeptMaxResults = 256;

// The first column of every row `sql` selects, as whole numbers in its order (ids), read on
// `conn` or kept from an earlier reading. `tables` names every table the query reads. Inside
// an open transaction nothing is kept or taken, since the transaction may still roll back.
KeptIds kept_ids(db::Connection& conn, const std::string& sql, const db::Params& args,
                 std::span<const std::string_view> tables);

// The number a COUNT query gives, kept the same way.
int64_t kept_count(db::Connection& conn, const std::string& sql, const db::Params& args,
                   std::span<const std::string_view> tables);

}  // namespace orvel
