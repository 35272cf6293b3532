#include "db/resident_upkeep.h"

#include <set>
#include <vector>

#include "db/name_pinyin.h"
#include "db/resident_counts.h"
#include "db/resident_order.h"
#include "db/schema_steps.h"
#include "db/search_grams.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Due rows taken per part and round: a county's register is never held whole.
constexpr size_t kBatch = 1000;

const PinyinColumn& resident_names() {
  for (const auto& c : pinyin_columns()) {
    if (std::string_view(c.table) == "residents") return c;
  }
  throw std::logic_error("residents.name is not searched by pinyin");
}

}  // namespace

void keep_due_residents(Connection& conn, const WriteTracker& writes) {
  const auto& written = writes.written();
  if (!written.count("*") && !written.count("residents")) return;
  CountMoves moves;
  std::vector<ResidentUpkeep> parts;
  if (known_to_have_had_step(conn, add_resident_order)) parts.push_back(resident_order_upkeep(conn));
  bool counts = known_to_have_had_step(conn, add_resident_counts);
  if (counts) parts.push_back(resident_count_upkeep(conn, moves));
  if (known_to_have_had_step(conn, add_name_pinyin)) {
    parts.push_back(pinyin_upkeep(conn, resident_names()));
  }
  if (known_to_have_had_step(conn, add_search_grams)) {
    for (const auto& field : gram_fields()) {
      if (std::string_view(field.table) == "residents") {
        parts.push_back(resident_gram_upkeep(conn, field));
      }
    }
  }
  if (parts.empty()) return;

  std::string assignments, read = "SELECT id";
  for (const auto& part : parts) {
    assignments += (assignments.empty() ? "" : ", ") + part.assignments;
    if (!part.reads.empty()) read += ", " + part.reads;
  }
  // Each part walks its due rows in id order from where its last round ended: the planner may
  // scan the table rather than the index of due rows (when nearly every row is due, after an
  // import), and a scan from the start would pass every row already brought up to date.
  std::vector<int64_t> after(parts.size(), 0);
  std::vector<bool> done(parts.size(), false);
  for (;;) {
    std::set<int64_t> due;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (done[i]) continue;
      auto rows = conn.query("SELECT id FROM residents WHERE (" + parts[i].due +
                                 ") AND id > %s ORDER BY id LIMIT " + std::to_string(kBatch),
                             {after[i]});
      for (const auto& row : rows) due.insert(row.integer("id"));
      if (!rows.empty()) after[i] = rows.back().integer("id");
      done[i] = rows.size() < kBatch;
    }
    if (due.empty()) break;
    Params ids(due.begin(), due.end());
    std::string in = " WHERE id IN (" + placeholders(ids.size()) + ")";
    // MySQL locks the rows, so that what is counted is what the markers then say.
    auto rows = conn.query(read + " FROM residents" + in + (conn.is_sqlite() ? "" : " FOR UPDATE"),
                           ids);
    for (const auto& part : parts) {
      if (part.before) part.before(conn, rows);
    }
    conn.execute(resident_update(conn, assignments) + in, ids);
  }
  if (counts) settle_counts(conn, writes, moves);
}

}  // namespace orvel::db
