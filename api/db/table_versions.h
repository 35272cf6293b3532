#pragma once
// Changes counted per table in the database itself, so that a result derived from a few tables
// can tell cheaply whether it is still current, whichever server process made the change: a
// county runs several orvel-server processes on one MariaDB.
//
// A connection notes the tables its data-changing statements name and, just before its
// transaction commits, moves their counters in the same transaction (rows of `table_versions`,
// one per table, "*" for the whole database). A statement whose table cannot be told apart (a
// multi-table UPDATE or DELETE, ALTER, DROP, TRUNCATE, a WITH statement) moves "*"; as such a
// statement may commit by itself (MySQL's DDL does), it counts even when the transaction is
// rolled back. The schema has no triggers or cascading keys, so a statement changes only the
// table it names. The counters are not data: backups, restores and clearings leave them alone
// (they never go back), and whatever replaces data wholesale counts as a change of every table.
// Writes that bypass this layer (an administrator's SQL console) are not counted.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace orvel::db {

class Connection;

// The table of the counters, which lists of the database's tables leave out.
inline constexpr std::string_view kTableVersions = "table_versions";

// Grows whenever one of the tables (names in lower case) or the whole database was changed by a
// committed transaction; nothing while the database has no counters yet (before the schema
// step that adds them).
std::optional<uint64_t> tables_version(Connection& conn, std::span<const std::string_view> tables);

// Notes every table of the database as changed, in conn's transaction: for whatever replaces the
// data wholesale (a restore, clearing), which kept results must not outlive.
void note_every_table_changed(Connection& conn);

// The table a statement writes: "" for a statement that reads, only creates or writes the
// counters, "*" when it may change any table. Exposed for its tests.
std::string written_table(std::string_view sql);

// Kept by a connection: the tables written in its open transaction.
class WriteTracker {
 public:
  void saw(std::string_view sql);
  // Moves the counters of what the transaction wrote; run by the connection just before it
  // commits.
  void before_commit(Connection& conn);
  // The transaction was rolled back: only a statement that committed by itself still counts,
  // in a transaction of its own.
  void after_rollback(Connection& conn);
  // The tables written in the open transaction so far ("*": any).
  const std::set<std::string>& written() const { return written_; }
  // Those of them whose rows were deleted: what was counted of such a row cannot be taken back
  // row by row.
  const std::set<std::string>& deleted_from() const { return deleted_from_; }

 private:
  std::set<std::string> written_, deleted_from_, altered_;
};

}  // namespace orvel::db
