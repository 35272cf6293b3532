#pragma once
// Changes counted per database and table by this process's connections, so that a result
// derived from a few tables can tell cheaply whether it is still current.
//
// A connection notes the tables its data-changing statements name and moves their counters when
// its transaction ends (committed or rolled back alike: either way the result may differ from
// what was read before). A statement whose table cannot be told apart (a multi-table UPDATE or
// DELETE, ALTER, DROP, TRUNCATE, a WITH statement) moves the database's catch-all counter
// instead, at once and again at the end. The schema has no triggers or cascading keys, so a
// statement changes only the table it names. Writes by other processes are not seen here, nor
// is a database file replaced underneath (a restore): whatever replaces it must count that as a
// change of every table.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace orvel::db {

// Grows whenever one of the tables (names in lower case) or the whole database was noted as
// changed.
uint64_t tables_version(const std::string& identity, std::span<const std::string_view> tables);

// Notes every table of the database as changed: for whatever replaces the data wholesale
// (a restore, clearing), which kept results must not outlive.
void note_every_table_changed(const std::string& identity);

// The table a statement writes: "" for a statement that reads or only creates, "*" when it may
// change any table. Exposed for its tests.
std::string written_table(std::string_view sql);

// Kept by a connection: the tables written in its open transaction.
class WriteTracker {
 public:
  explicit WriteTracker(std::string identity) : identity_(std::move(identity)) {}
  ~WriteTracker() { finish(); }
  WriteTracker(const WriteTracker&) = delete;
  WriteTracker& operator=(const WriteTracker&) = delete;

  void saw(std::string_view sql);
  // The tables written in the open transaction so far ("*": any).
  const std::set<std::string>& written() const { return written_; }
  // The transaction ended: publishes what it wrote.
  void finish();

 private:
  std::string identity_;
  std::set<std::string> written_;
};

}  // namespace orvel::db
