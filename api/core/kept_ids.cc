#include "core/kept_ids.h"

#include <future>
#include <list>
#include <mutex>
#include <unordered_map>

#include "db/table_versions.h"

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  uint64_t serial = 0;  // tells a replaced entry from its successor under the same key
  uint64_t version = 0;
  Clock::time_point made;
  std::shared_future<KeptIds> ids;
  size_t size = 0;  // 0 while it is being read
  std::list<std::string>::iterator use;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> by_use;  // most recently used first
  size_t total = 0;
  uint64_t serial = 0;

  void erase(std::unordered_map<std::string, Entry>::iterator it) {
    total -= it->second.size;
    by_use.erase(it->second.use);
    entries.erase(it);
  }

  // Drops the least recently used finished results until the bounds hold again.
  void trim() {
    auto it = by_use.end();
    while (it != by_use.begin() && (total > kKeptMaxNumbers || entries.size() > kKeptMaxResults)) {
      auto victim = std::prev(it);
      auto found = entries.find(*victim);
      if (found->second.size == 0) {
        it = victim;  // still being read by its request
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

// Every value with its kind and length, so that no two argument lists share a key.
std::string key_of(const std::string& identity, const std::string& sql, const db::Params& args) {
  std::string key = identity + '\n' + sql + '\n';
  for (const auto& v : args) {
    std::string text = db::to_text(v);
    key += std::to_string(v.index()) + ':' + std::to_string(text.size()) + ':' + text;
  }
  return key;
}

KeptIds read_ids(db::Connection& conn, const std::string& sql, const db::Params& args) {
  auto ids = std::make_shared<std::vector<int64_t>>();
  auto rows = conn.query(sql, args);
  ids->reserve(rows.size());
  for (const auto& row : rows) ids->push_back(db::to_int(row.values().front()).value_or(0));
  return ids;
}

}  // namespace

KeptIds kept_ids(db::Connection& conn, const std::string& sql, const db::Params& args,
                 std::span<const std::string_view> tables) {
  if (!conn.reusable()) return read_ids(conn, sql, args);
  std::string identity = conn.identity();
  // Read before the query: a write committed meanwhile makes the kept result look old, never
  // new.
  uint64_t version = db::tables_version(identity, tables);
  auto now = Clock::now();
  std::string key = key_of(identity, sql, args);

  auto& c = cache();
  std::promise<KeptIds> promise;
  std::shared_future<KeptIds> kept;
  uint64_t serial = 0;
  {
    std::lock_guard lock(c.mutex);
    auto found = c.entries.find(key);
    if (found != c.entries.end() && found->second.version == version &&
        now - found->second.made < kKeptMaxAge) {
      c.by_use.splice(c.by_use.begin(), c.by_use, found->second.use);
      kept = found->second.ids;
    } else {
      if (found != c.entries.end()) c.erase(found);
      serial = ++c.serial;
      c.by_use.push_front(key);
      c.entries[key] =
          Entry{serial, version, now, promise.get_future().share(), 0, c.by_use.begin()};
    }
  }
  if (kept.valid()) return kept.get();

  KeptIds ids;
  try {
    ids = read_ids(conn, sql, args);
  } catch (...) {
    promise.set_exception(std::current_exception());
    std::lock_guard lock(c.mutex);
    auto found = c.entries.find(key);
    if (found != c.entries.end() && found->second.serial == serial) c.erase(found);
    throw;
  }
  promise.set_value(ids);
  std::lock_guard lock(c.mutex);
  auto found = c.entries.find(key);
  if (found != c.entries.end() && found->second.serial == serial) {
    found->second.size = std::max<size_t>(ids->size(), 1);
    c.total += found->second.size;
    c.trim();
  }
  return ids;
}

int64_t kept_count(db::Connection& conn, const std::string& sql, const db::Params& args,
                   std::span<const std::string_view> tables) {
  auto numbers = kept_ids(conn, sql, args, tables);
  return numbers->empty() ? 0 : numbers->front();
}

}  // namespace orvel
