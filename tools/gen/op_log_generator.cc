/*
 * Writes count synthetic operation-log rows into op_logs through a BulkInsert. Each row takes a
 * kind from a fixed table, a random target id and one of the database's user ids, and its
 * timestamp steps forward from five years ago, so rows go in oldest first. Randomness comes from a
 * mt19937_64 seeded with the caller's seed, so the same seed and user list give the same rows.
 */
#include "tools/gen/op_log_generator.h"

#include <array>
#include <random>
#include <vector>

#include "base/clock.h"
#include "tools/gen/bulk_insert.h"

namespace orvel::gen {

namespace {

struct Kind {
  const char* action;
  const char* target;
  const char* detail;  // the record's words; a number is added
};

// The eight kinds are picked uniformly by rng() % 8; only login has an empty detail, so it alone
// gets no number appended.
constexpr std::array<Kind, 8> kKinds = {{{"login", "user", ""},
                                         {"update", "resident", "修改居民 张"},
                                         {"create", "resident", "新增居民 王"},
                                         {"update", "household", "户主变更 李"},
                                         {"move_out", "resident", "迁出 赵"},
                                         {"export", "residents", "q= rows="},
                                         {"create", "visit", "走访 刘"},
                                         {"backup", "system", "orvel_backup_"}}};

}  // namespace

int64_t generate_op_logs(db::Connection& conn, int64_t count, uint64_t seed, int batch) {
  std::vector<int64_t> users;
  for (const auto& row : conn.query("SELECT id FROM users ORDER BY id")) {
    users.push_back(row.integer("id"));
  }
  // With no accounts in users, every entry is attributed to user id 1.
  if (users.empty()) users.push_back(1);
  std::mt19937_64 rng(seed);
  // Five years back, one entry every few minutes.
  auto at = std::chrono::system_clock::now() - std::chrono::hours(24 * 365 * 5);
  // max keeps the divisor at least one, so a count of zero does not divide by zero.
  auto step = std::chrono::hours(24 * 365 * 5) / std::max<int64_t>(count, 1);
  BulkInsert logs(conn, "op_logs",
                  {"user_id", "action", "target_type", "target_id", "detail", "created_at"}, batch);
  for (int64_t i = 0; i < count; ++i) {
    // The engine is drawn in a fixed order per entry (kind, target, then user inside the braced
    // list), which keeps the output repeatable for a seed.
    const Kind& kind = kKinds[rng() % kKinds.size()];
    int64_t target = static_cast<int64_t>(rng() % 200000) + 1;
    logs.add({users[rng() % users.size()], kind.action, kind.target, target,
              std::string(kind.detail) + (kind.detail[0] ? std::to_string(target) : ""),
              local_text(at)});
    at += step;
    // Commits every 100,000 entries to keep each transaction bounded; the flush and commit after
    // the loop cover the rest.
    if ((i + 1) % 100000 == 0) conn.commit();
  }
  logs.flush();
  conn.commit();
  return count;
}

}  // namespace orvel::gen
