/*
 * Keeps the results of read queries, and of texts built from them, in one cache shared by the
 * whole process, keyed by kind, connection identity, text and arguments. A result is reused only
 * while the version counted for its tables is unchanged and it is younger than kKeptMaxAge. kept()
 * serves all three public calls: under the mutex it either joins an entry's shared future or
 * inserts a fresh entry with bytes 0, then makes the value outside the lock, so requests for one
 * key that arrive together wait on a single making. Finished entries are bounded by kKeptMaxBytes
 * and kKeptMaxResults, and the least recently used finished ones go first.
 */
#include "http/kept_results.h"

#include <future>
#include <list>
#include <mutex>
#include <unordered_map>

#include "db/table_versions.h"

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

// The value is type-erased so that ids and texts share one cache; kept_ids and kept_text cast it
// back to the type they stored.
struct Made {
  std::shared_ptr<const void> value;
  size_t bytes = 0;
};

struct Entry {
  uint64_t serial = 0;  // tells a replaced entry from its successor under the same key
  uint64_t version = 0;
  Clock::time_point made;
  std::shared_future<Made> result;
  size_t bytes = 0;  // 0 while it is being made
  std::list<std::string>::iterator use;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> by_use;  // most recently used first
  size_t total = 0;
  uint64_t serial = 0;

  // Keeps total and by_use in step with entries; an entry still being made has bytes 0, so
  // subtracting them changes nothing.
  void erase(std::unordered_map<std::string, Entry>::iterator it) {
    total -= it->second.bytes;
    by_use.erase(it->second.use);
    entries.erase(it);
  }

  // Drops the least recently used finished results until the bounds hold again.
  void trim() {
    auto it = by_use.end();
    // Entries still being made count toward entries.size() but cannot be dropped, so the walk may
    // reach the front with the bounds still exceeded.
    while (it != by_use.begin() && (total > kKeptMaxBytes || entries.size() > kKeptMaxResults)) {
      auto victim = std::prev(it);
      auto found = entries.find(*victim);
      if (found->second.bytes == 0) {
        it = victim;  // still being made by its request
      } else {
        erase(found);
      }
    }
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

Made kept(db::Connection& conn, const std::string& key, std::span<const std::string_view> tables,
          const std::function<Made()>& make) {
  if (!conn.reusable()) return make();
  // Read before making: a write committed meanwhile makes the kept result look old, never new.
  std::optional<uint64_t> counted = db::tables_version(conn, tables);
  if (!counted) return make();
  uint64_t version = *counted;
  auto now = Clock::now();

  auto& c = cache();
  std::promise<Made> promise;
  std::shared_future<Made> waiting;
  uint64_t serial = 0;
  {
    std::lock_guard lock(c.mutex);
    auto found = c.entries.find(key);
    if (found != c.entries.end() && found->second.version == version &&
        now - found->second.made < kKeptMaxAge) {
      c.by_use.splice(c.by_use.begin(), c.by_use, found->second.use);
      waiting = found->second.result;
    } else {
      if (found != c.entries.end()) c.erase(found);
      serial = ++c.serial;
      c.by_use.push_front(key);
      c.entries[key] =
          Entry{serial, version, now, promise.get_future().share(), 0, c.by_use.begin()};
    }
  }
  // get() rethrows the maker's exception to every waiter.
  if (waiting.valid()) return waiting.get();

  Made made;
  try {
    made = make();
  } catch (...) {
    promise.set_exception(std::current_exception());
    std::lock_guard lock(c.mutex);
    auto found = c.entries.find(key);
    // A matching serial means the entry is still this call's own; a newer entry put in meanwhile
    // for the same key is left alone.
    if (found != c.entries.end() && found->second.serial == serial) c.erase(found);
    throw;
  }
  promise.set_value(made);
  std::lock_guard lock(c.mutex);
  auto found = c.entries.find(key);
  if (found != c.entries.end() && found->second.serial == serial) {
    // A result larger than an eighth of the byte bound is returned but not kept, so that one
    // result cannot push out most of the others.
    if (made.bytes > kKeptMaxBytes / 8) {
      c.erase(found);
    } else {
      found->second.bytes = made.bytes + 64;  // the entry's own keeping
      c.total += found->second.bytes;
      c.trim();
    }
  }
  return made;
}

// Every value with its kind and length, so that no two argument lists share a key.
std::string key_of(const char* kind, const db::Connection& conn, const std::string& text,
                   const db::Params& args) {
  std::string key = std::string(kind) + '\n' + conn.identity() + '\n' + text + '\n';
  // The length prefix keeps argument lists apart: "a","bc" gives 1:a then 2:bc, while "ab","c"
  // gives 2:ab then 1:c.
  for (const auto& v : args) {
    std::string text = db::to_text(v);
    key += std::to_string(v.index()) + ':' + std::to_string(text.size()) + ':' + text;
  }
  return key;
}

}  // namespace

KeptIds kept_ids(db::Connection& conn, const std::string& sql, const db::Params& args,
                 std::span<const std::string_view> tables) {
  auto made = kept(conn, key_of("ids", conn, sql, args), tables, [&] {
    auto ids = std::make_shared<std::vector<int64_t>>();
    auto rows = conn.query(sql, args);
    ids->reserve(rows.size());
    // A null or non-integer first column is stored as 0.
    for (const auto& row : rows) ids->push_back(db::to_int(row.values().front()).value_or(0));
    return Made{ids, ids->size() * sizeof(int64_t)};
  });
  return std::static_pointer_cast<const std::vector<int64_t>>(made.value);
}

int64_t kept_count(db::Connection& conn, const std::string& sql, const db::Params& args,
                   std::span<const std::string_view> tables) {
  auto numbers = kept_ids(conn, sql, args, tables);
  // The count query's single row yields its number as the first id; with no rows the count is 0.
  return numbers->empty() ? 0 : numbers->front();
}

KeptText kept_text(db::Connection& conn, const std::string& key, const db::Params& key_args,
                   std::span<const std::string_view> tables,
                   const std::function<std::string()>& make) {
  auto made = kept(conn, key_of("text", conn, key, key_args), tables, [&] {
    auto text = std::make_shared<const std::string>(make());
    return Made{text, text->size()};
  });
  return std::static_pointer_cast<const std::string>(made.value);
}

}  // namespace orvel
