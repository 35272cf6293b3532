#include "db/search_grams.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "db/marked_columns.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Rows filed per round: a county's register is never held whole.
constexpr size_t kBatch = 1000;
// Pieces named per statement that takes pieces away.
constexpr size_t kGramsPerStatement = 2000;
constexpr int kFillCacheMib = 256;

MarkedColumn marked(const GramField& f) {
  return {f.table, f.column, "grams"};
}

std::string marker(const GramField& f) {
  return db::marker(marked(f));
}

std::string due_condition(Connection& conn, const GramField& f) {
  return db::due_condition(conn, marked(f));
}

// The pieces of rows read with their id, value and marker: those of the marker's value taken
// away, those of the value filed. Taking away every old piece of the round from every row of
// the round takes away exactly each row's own: a row holds no piece its marker lacks.
void file_rows(Connection& conn, const GramField& f, const std::vector<Row>& rows) {
  std::string field = std::to_string(f.code);
  std::set<std::string> gone;
  Params filed_ids;
  std::vector<std::pair<std::string, int64_t>> pieces;
  for (const auto& row : rows) {
    const Value& old = row[marker(f)];
    if (!is_null(old)) {
      for (auto& gram : grams_of(to_text(old), f.kind)) gone.insert(std::move(gram));
      filed_ids.push_back(row["id"]);
    }
    for (auto& gram : grams_of(row.text(f.column), f.kind)) {
      pieces.emplace_back(std::move(gram), row.integer("id"));
    }
  }
  // In the index's order: each statement writes its rows into neighbouring pages.
  std::sort(pieces.begin(), pieces.end());
  Params added;
  for (auto& [gram, id] : pieces) {
    added.emplace_back(std::move(gram));
    added.emplace_back(id);
  }
  std::vector<std::string> grams(gone.begin(), gone.end());
  for (size_t from = 0; from < grams.size(); from += kGramsPerStatement) {
    size_t n = std::min(kGramsPerStatement, grams.size() - from);
    Params args(grams.begin() + static_cast<std::ptrdiff_t>(from),
                grams.begin() + static_cast<std::ptrdiff_t>(from + n));
    args.insert(args.end(), filed_ids.begin(), filed_ids.end());
    conn.execute("DELETE FROM search_grams WHERE field = " + field + " AND gram IN (" +
                     placeholders(n) + ") AND id IN (" + placeholders(filed_ids.size()) + ")",
                 args);
  }
  for (size_t from = 0; from < added.size(); from += 2 * kBatch) {
    size_t n = std::min(2 * kBatch, added.size() - from) / 2;
    std::string sql = "INSERT IGNORE INTO search_grams (field, gram, id) VALUES ";
    for (size_t i = 0; i < n; ++i) sql += (i ? ", (" : "(") + field + ", %s, %s)";
    conn.execute(sql, Params(added.begin() + static_cast<std::ptrdiff_t>(from),
                             added.begin() + static_cast<std::ptrdiff_t>(from + 2 * n)));
  }
}

std::string reads(const GramField& f) {
  return std::string(f.column) + ", " + marker(f);
}

// One round of a field's due rows after the id `after`; the last id filed, nothing when none
// was due.
std::optional<int64_t> file_batch(Connection& conn, const GramField& f, int64_t after,
                                  size_t* filed) {
  auto rows = conn.query("SELECT id, " + reads(f) + " FROM " + f.table + " WHERE (" +
                             due_condition(conn, f) + ") AND id > %s ORDER BY id LIMIT " +
                             std::to_string(kBatch),
                         {after});
  *filed = rows.size();
  if (rows.empty()) return std::nullopt;
  file_rows(conn, f, rows);
  Params ids;
  for (const auto& row : rows) ids.push_back(row["id"]);
  mark_filed(conn, marked(f), ids);
  return rows.back().integer("id");
}

void file_all_due(Connection& conn, const GramField& f, bool commit_each_batch) {
  size_t filed = kBatch;
  for (int64_t after = 0; filed == kBatch;) {
    auto last = file_batch(conn, f, after, &filed);
    if (!last) break;
    after = *last;
    if (commit_each_batch) conn.commit();
  }
}

// The pieces of rows that are gone, or whose marker was lost with the rows a restore put back.
void take_away_unfiled(Connection& conn, const GramField& f) {
  conn.execute("DELETE FROM search_grams WHERE field = " + std::to_string(f.code) +
               " AND id NOT IN (SELECT id FROM " + f.table + " WHERE " + marker(f) +
               " IS NOT NULL)");
}

}  // namespace

const std::vector<GramField>& gram_fields() {
  static const std::vector<GramField> list = {
      {0, "residents", "name", GramKind::words},
      {1, "residents", "id_card", GramKind::numbers},
      {2, "residents", "phone", GramKind::numbers},
      {3, "households", "head_name", GramKind::words},
      {4, "houses", "address", GramKind::words},
      {5, "houses", "room_no", GramKind::words},
      {6, "village_groups", "name", GramKind::words},
      {7, "households", "household_no", GramKind::words},
      {8, "households", "actual_address", GramKind::words},
      {9, "houses", "building", GramKind::words},
      {10, "houses", "unit", GramKind::words},
  };
  return list;
}

const GramField& gram_field(std::string_view table, std::string_view column) {
  for (const auto& f : gram_fields()) {
    if (table == f.table && column == f.column) return f;
  }
  throw std::logic_error("no search index on " + std::string(table) + "." + std::string(column));
}

bool is_gram_table(std::string_view table) {
  return table == "search_grams";
}

bool is_gram_column(std::string_view column) {
  return is_marker_column(column, "grams");
}

ResidentUpkeep resident_gram_upkeep(Connection& conn, const GramField& field) {
  return {due_condition(conn, field), marker(field) + " = " + field.column, reads(field),
          [&field](Connection& conn, const std::vector<Row>& rows) { file_rows(conn, field, rows); }};
}

void file_due_grams(Connection& conn, const WriteTracker& writes) {
  const auto& written = writes.written();
  bool all = written.count("*") > 0;
  if (!known_to_have_had_step(conn, add_search_grams)) return;
  for (const auto& f : gram_fields()) {
    if (std::string_view(f.table) == "residents" || !(all || written.count(f.table))) continue;
    file_all_due(conn, f, false);
  }
}

void take_away_gone_grams(Connection& conn, const WriteTracker& writes) {
  if (!writes.written().count("*") || !known_to_have_had_step(conn, add_search_grams)) return;
  for (const auto& f : gram_fields()) take_away_unfiled(conn, f);
}

void add_search_grams(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  if (sqlite) {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS search_grams (field INTEGER NOT NULL, gram TEXT NOT NULL, "
        "id INTEGER NOT NULL, PRIMARY KEY (field, gram, id)) WITHOUT ROWID");
  } else {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS search_grams (field TINYINT UNSIGNED NOT NULL, gram "
        "VARCHAR(3) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL, id INT UNSIGNED NOT "
        "NULL, PRIMARY KEY (field, gram, id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  }
  std::vector<MarkedColumn> markers;
  for (const auto& f : gram_fields()) markers.push_back(marked(f));
  add_markers(conn, markers, "TEXT NULL");
  // On MySQL a commit per batch keeps the other offices of the server going. A county's pieces
  // fill a hundred mebibytes, written all over the table.
  with_fill_cache(conn, kFillCacheMib, [&] {
    for (const auto& f : gram_fields()) file_all_due(conn, f, !sqlite);
  });
}

void add_house_grams(Connection& conn) {
  // The step before made the table; this one finds the new fields' rows unfiled.
  add_search_grams(conn);
}

std::optional<std::vector<SqlPart>> ids_containing(const GramField& field, std::string_view q) {
  auto probes = gram_probes(q, field.kind);
  if (!probes) return std::nullopt;
  std::string code = std::to_string(field.code);
  // Every row found is checked, so that a piece left by a row since deleted, or by a value a
  // statement put back under the same id, never finds it.
  auto checked = [&](const std::string& pieces, Params args) {
    args.insert(args.begin(), like_contains(q));
    return SqlPart{std::string("SELECT t.id FROM ") + field.table + " t WHERE t." +
                       field.column + kLike + " AND t.id IN (SELECT p0.id FROM " + pieces + ")",
                   std::move(args)};
  };
  if (probes->size() == 1) {
    return std::vector<SqlPart>{
        checked("search_grams p0 WHERE p0.field = " + code + " AND p0.gram IN (%s, '')",
                {probes->front()})};
  }
  // The rows holding every probe, and apart from them those the index could not fold, which
  // keep the empty piece alone: asking each probe or the empty piece would look twice for every
  // row.
  std::string pieces = "search_grams p0";
  Params args;
  for (size_t i = 1; i < probes->size(); ++i) {
    std::string p = "p" + std::to_string(i);
    pieces += " JOIN search_grams " + p + " ON " + p + ".field = " + code + " AND " + p +
              ".gram = %s AND " + p + ".id = p0.id";
    args.emplace_back((*probes)[i]);
  }
  args.emplace_back(probes->front());
  return std::vector<SqlPart>{
      checked(pieces + " WHERE p0.field = " + code + " AND p0.gram = %s", std::move(args)),
      checked("search_grams p0 WHERE p0.field = " + code + " AND p0.gram = ''", {})};
}

}  // namespace orvel::db
