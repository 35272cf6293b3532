/*
 * Keeps three tables of resident counts exact by giving each resident markers of what it is
 * counted under and treating any resident whose current values differ from its markers as due.
 * Each upkeep round reads the due residents' old markers and new values, and resident_count_upkeep
 * turns them into signed moves keyed by life class, gender, relation and birth key. settle_counts
 * then adds those moves to the tables, or rebuilds all three from the markers after a deletion or
 * a whole-database write. counted_residents answers a list total from one table, and only while no
 * resident is due. add_resident_counts creates the tables, markers and due index, then marks and
 * counts every resident.
 */
#include "db/resident_counts.h"

#include <cctype>
#include <map>
#include <utility>

#include "db/count_rows.h"
#include "db/resident_order.h"
#include "db/schema_steps.h"
#include "db/sql_text.h"

namespace orvel::db {

namespace {

// Rows marked per pass of count_all; with commit_each_batch, each pass is its own transaction.
constexpr size_t kBatch = 1000;

// The class of a resident, as the list's life filter sees it: empty and null count as alive.
const std::string kLifeClass =
    "(CASE WHEN deleted_at IS NOT NULL THEN 0 WHEN life_status IS NULL OR life_status = '' OR "
    "life_status = '在世' THEN 1 WHEN life_status = '去世' THEN 2 ELSE 3 END)";

// The birth key is the list's own (order_birth_key), read from its sources: the same statement
// may be bringing that copy up to date.
std::string markers() {
  return "count_life_of = " + kLifeClass +
         ", count_gender_of = gender, count_relation_of = relation, count_birth_of = " +
         birth_key_expression();
}

std::string due_condition(Connection& conn) {
  // SQLite compares with the null-safe IS NOT, so a marker still NULL beside a set value makes the
  // row due. MySQL reads the indexed generated flag count_due instead.
  if (conn.is_sqlite()) {
    return "count_life_of IS NOT " + kLifeClass +
           " OR count_gender_of IS NOT gender OR count_relation_of IS NOT relation OR "
           "count_birth_of IS NOT order_birth_key";
  }
  return "count_due = 1";
}

// Every due row's markers set to what it is counted under now.
std::string mark_counted(Connection& conn, size_t ids) {
  // On MySQL, assigning updated_at to itself keeps the row's timestamp as it was through the
  // marker write. For 3 ids this ends in "WHERE id IN (" followed by three placeholders.
  return "UPDATE residents SET " + markers() +
         (conn.is_sqlite() ? "" : ", updated_at = updated_at") + " WHERE id IN (" +
         placeholders(ids) + ")";
}

// The count tables, keyed by the life class and gender and what each adds. A relation is kept
// under its exact characters (relation_key) and matched in the residents' own collation
// (relation), so that a count answers what a LIKE over the residents would.
const CountTable kTotals{"resident_counts", {"life_class", "gender"}, "life_class, gender"};
const CountTable kRelations{"resident_relation_counts",
                            {"relation_key", "relation", "life_class", "gender"},
                            "relation_key, life_class, gender"};
const CountTable kBirths{"resident_birth_counts", {"birth_key", "life_class", "gender"},
                         "birth_key, life_class, gender"};

// Rebuilds from the markers rather than the current values, so the tables agree with what each row
// is recorded as counted under.
void count_from_markers(Connection& conn) {
  for (const auto* table : {&kTotals, &kRelations, &kBirths}) {
    conn.execute(std::string("DELETE FROM ") + table->name);
  }
  conn.execute(
      "INSERT INTO resident_counts (life_class, gender, n) SELECT count_life_of, count_gender_of, "
      "COUNT(*) FROM residents GROUP BY count_life_of, count_gender_of");
  // MySQL groups relations by their characters, as the key holds them.
  std::string relation_key =
      conn.is_sqlite() ? "count_relation_of" : "CAST(count_relation_of AS BINARY)";
  // Groups on the exact key, and MIN picks one of the group's spellings as the relation that the
  // LIKE filter is matched against.
  conn.execute(
      "INSERT INTO resident_relation_counts (relation_key, relation, life_class, gender, n) "
      "SELECT " +
      relation_key +
      ", MIN(count_relation_of), count_life_of, count_gender_of, COUNT(*) FROM residents GROUP "
      "BY " +
      relation_key + ", count_life_of, count_gender_of");
  // Residents with no birth key stay out of the birth table, just as settle_counts skips keys
  // whose birth is none.
  conn.execute(
      "INSERT INTO resident_birth_counts (birth_key, life_class, gender, n) SELECT "
      "count_birth_of, count_life_of, count_gender_of, COUNT(*) FROM residents WHERE "
      "count_birth_of IS NOT NULL GROUP BY count_birth_of, count_life_of, count_gender_of");
}

// Every resident counted again, the counts made from the start.
void count_all(Connection& conn, bool commit_each_batch) {
  // Each pass sets markers on up to kBatch due ids, which takes them out of the due condition, so
  // the loop stops once a query finds none.
  for (;;) {
    auto rows = conn.query("SELECT id FROM residents WHERE " + due_condition(conn) + " LIMIT " +
                           std::to_string(kBatch));
    if (rows.empty()) break;
    Params ids;
    for (const auto& row : rows) ids.push_back(row["id"]);
    conn.execute(mark_counted(conn, ids.size()), ids);
    if (commit_each_batch) conn.commit();
  }
  // Counted only after every row is marked, so no resident is missing from the rebuild.
  count_from_markers(conn);
}

// The collation of the residents' relation, which the relation counts match in. It comes from
// the server's catalogue; anything but a collation's name leaves the server's default.
std::string relation_collation(Connection& conn) {
  std::string name = to_text(conn.scalar(
      "SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = 'residents' AND COLUMN_NAME = 'relation'"));
  if (name.empty()) return "";
  for (char c : name) {
    // Any character other than a letter, digit or underscore returns empty, and the table then
    // takes the server's default collation.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return "";
  }
  return " COLLATE " + name;
}

}  // namespace

bool is_count_table(std::string_view table) {
  return table == kTotals.name || table == kRelations.name || table == kBirths.name;
}

bool is_count_column(std::string_view column) {
  return column == "count_life_of" || column == "count_gender_of" ||
         column == "count_relation_of" || column == "count_birth_of" || column == "count_due";
}

// The select list reads each due row's old markers (suffix "of") beside its current values (suffix
// "now"), which the callback turns into keys.
ResidentUpkeep resident_count_upkeep(Connection& conn, CountMoves& moves) {
  return {due_condition(conn), markers(),
          "count_life_of, count_gender_of, count_relation_of, count_birth_of, " + kLifeClass +
              " AS count_life_now, gender AS count_gender_now, relation AS count_relation_now, " +
              birth_key_expression() + " AS count_birth_now",
          [&moves](Connection&, const std::vector<Row>& rows) {
            auto key = [](const Row& row, const std::string& suffix) {
              const auto& birth = row["count_birth_" + suffix];
              return CountKey{row.integer("count_life_" + suffix),
                              row.text("count_gender_" + suffix),
                              row.text("count_relation_" + suffix),
                              is_null(birth) ? std::nullopt : to_int(birth)};
            };
            // A row that is not due takes one from its counts and gives it back.
            for (const auto& row : rows) {
              auto now = key(row, "now");
              // A NULL life marker means the resident was never counted, so it only adds to its
              // new key.
              if (is_null(row["count_life_of"])) {
                moves.classes_moved = true;
              } else {
                auto was = key(row, "of");
                // Only a change of life class or gender sets classes_moved; a changed relation or
                // birth key moves counts without setting it.
                if (std::get<0>(was) != std::get<0>(now) || std::get<1>(was) != std::get<1>(now)) {
                  moves.classes_moved = true;
                }
                // Example: a living resident with gender 女 and relation 子 who dies gives −1 under
                // key (1, 女, 子, b) and +1 under key (2, 女, 子, b). A row that is not due gives −1
                // and +1 under the same key, which nets 0.
                --moves.by_key[was];
              }
              ++moves.by_key[now];
            }
          }};
}

void settle_counts(Connection& conn, const WriteTracker& writes, const CountMoves& moves) {
  // A deleted resident leaves no markers to subtract, so any deletion of residents, or a "*"
  // write, rebuilds the tables instead.
  if (writes.written().count("*") || writes.deleted_from().count("residents")) {
    count_from_markers(conn);
    return;
  }
  // Each map is keyed by values in the order of its table's key columns; the relation appears
  // twice because the table holds relation_key and relation.
  std::map<Params, int64_t> totals, relations, births;
  for (const auto& [key, by] : moves.by_key) {
    const auto& [life, gender, relation, birth] = key;
    totals[{life, gender}] += by;
    relations[{relation, relation, life, gender}] += by;
    if (birth) births[{*birth, life, gender}] += by;
  }
  // In key order, so that two writers take the rows' locks alike.
  if (add_counts(conn, kTotals, totals) == 0 && moves.classes_moved) {
    // Names the table as written without reading or locking a row of it.
    conn.execute("UPDATE resident_counts SET n = n WHERE 1 = 0");
  }
  add_counts(conn, kRelations, relations);
  add_counts(conn, kBirths, births);
}

std::optional<int64_t> counted_residents(Connection& conn, const CountFilter& filter) {
  if (!known_to_have_had_step(conn, add_resident_counts)) return std::nullopt;
  // No table holds relation and birth together, so this mix is left for the caller to count.
  if (filter.relation_like && !filter.birth.empty()) return std::nullopt;
  // A single due row means the tables may lag behind the residents.
  if (conn.query_one("SELECT id FROM residents WHERE " + due_condition(conn) + " LIMIT 1")) {
    return std::nullopt;
  }
  const char* table = filter.relation_like   ? kRelations.name
                      : filter.birth.empty() ? kTotals.name
                                             : kBirths.name;
  std::string sql = std::string("SELECT COALESCE(SUM(n), 0) FROM ") + table + " WHERE ";
  Params args;
  if (filter.life) {
    sql += "life_class = %s";
    args.push_back(static_cast<int64_t>(*filter.life));
  } else {
    // Without a life filter, classes 1 to 3 are counted, which leaves out class 0, the recycle
    // bin.
    sql += "life_class IN (1, 2, 3)";
  }
  if (filter.gender) {
    sql += " AND gender = %s";
    args.push_back(*filter.gender);
  }
  if (filter.relation_like) {
    sql += " AND relation" + std::string(kLike);
    args.push_back(*filter.relation_like);
  }
  for (const auto& [op, value] : filter.birth) {
    // The operator is spliced into the SQL text, so anything but these four gives up. Example:
    // life living, gender 男 and (">=", v) give "SELECT COALESCE(SUM(n), 0) FROM
    // resident_birth_counts WHERE life_class = %s AND gender = %s AND birth_key >= %s".
    if (op != "<" && op != "<=" && op != ">" && op != ">=") return std::nullopt;
    sql += " AND birth_key " + op + " %s";
    args.push_back(value);
  }
  // SUM over no rows is NULL, which COALESCE turns into 0.
  return to_int(conn.scalar(sql, args)).value_or(0);
}

void add_resident_counts(Connection& conn) {
  bool sqlite = conn.is_sqlite();
  if (sqlite) {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_counts (life_class INTEGER NOT NULL, gender TEXT NOT "
        "NULL, n INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (life_class, gender))");
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_relation_counts (relation_key TEXT NOT NULL, "
        "relation TEXT NOT NULL, life_class INTEGER NOT NULL, gender TEXT NOT NULL, n INTEGER NOT "
        "NULL DEFAULT 0, PRIMARY KEY (relation_key, life_class, gender))");
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_birth_counts (birth_key INTEGER NOT NULL, "
        "life_class INTEGER NOT NULL, gender TEXT NOT NULL, n INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (birth_key, life_class, gender))");
  } else {
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_counts (life_class TINYINT NOT NULL, gender "
        "VARCHAR(8) NOT NULL, n BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (life_class, gender)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    // relation_key holds the exact bytes for grouping, while relation takes the residents'
    // collation so that a LIKE over it matches as a LIKE over residents would.
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_relation_counts (relation_key VARBINARY(128) NOT "
        "NULL, relation VARCHAR(32) CHARACTER SET utf8mb4" +
        relation_collation(conn) +
        " NOT NULL, life_class TINYINT NOT NULL, gender VARCHAR(8) NOT NULL, n BIGINT NOT NULL "
        "DEFAULT 0, PRIMARY KEY (relation_key, life_class, gender)) ENGINE=InnoDB DEFAULT "
        "CHARSET=utf8mb4");
    conn.execute(
        "CREATE TABLE IF NOT EXISTS resident_birth_counts (birth_key BIGINT NOT NULL, life_class "
        "TINYINT NOT NULL, gender VARCHAR(8) NOT NULL, n BIGINT NOT NULL DEFAULT 0, PRIMARY KEY "
        "(birth_key, life_class, gender)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  }
  // The due rows' index, made anew when a database counted only life classes and genders.
  drop_index(conn, "residents", "idx_count_due");
  if (!sqlite && has_column(conn, "residents", "count_due")) {
    conn.execute("ALTER TABLE residents DROP COLUMN count_due");
  }
  std::vector<NewColumn> columns = {
      {"residents", "count_life_of", sqlite ? "INTEGER NULL" : "TINYINT NULL"},
      {"residents", "count_gender_of", sqlite ? "TEXT NULL" : "VARCHAR(8) NULL"},
      {"residents", "count_relation_of", sqlite ? "TEXT NULL" : "VARCHAR(32) NULL"},
      {"residents", "count_birth_of", sqlite ? "INTEGER NULL" : "BIGINT NULL"}};
  if (!sqlite) {
    // The null-safe <=> keeps NULLs comparable. BINARY makes a relation rewritten in another case
    // or accent due, even where the collation finds the two spellings equal.
    columns.push_back({"residents", "count_due", "TINYINT AS (NOT (count_life_of <=> " + kLifeClass +
                                        " AND count_gender_of <=> gender AND BINARY "
                                        "count_relation_of <=> BINARY relation AND count_birth_of "
                                        "<=> order_birth_key)) VIRTUAL"});
  }
  add_columns(conn, columns);
  // SQLite indexes id, filtered by the due condition; MySQL indexes the count_due flag itself.
  add_index(conn, "residents", "idx_count_due", sqlite ? "id" : "count_due", due_condition(conn));
  // Commits after each batch only on MySQL; SQLite marks every resident within the open
  // transaction.
  count_all(conn, !sqlite);
}

}  // namespace orvel::db
