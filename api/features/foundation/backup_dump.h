#pragma once
// The database as a backup holds it: every table read in one read transaction and written to a
// backup document (storage/backup_file.h), and a document put back in place of the data.

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/connection.h"
#include "storage/backup_file.h"

namespace orvel {

// The tables of the data in the order the database lists them (SQLite's own and the change
// counters excepted).
std::vector<std::string> database_tables(db::Connection& conn);
// A table's columns, from the database's own list, less the pinyin markers (db/name_pinyin.h):
// a backup holds the register, and a restore files the keys of its names again.
std::vector<std::string> table_columns(db::Connection& conn, const std::string& table);
// The order a backup holds the tables in: the register's tables first, then every other.
std::vector<std::string> dump_order(const std::vector<std::string>& tables);

// A value as a backup writes it: every number as a floating-point number, dates and times as
// their text, null as null.
Json backup_value(const db::Value& v);

// Writes the document of every table but the pinyin keys to file. The tables are read on conn
// inside one read transaction, so the backup is one moment of the data even while others
// write; the transaction is ended (rolled back) before returning.
void dump_database(db::Connection& conn, const std::filesystem::path& file);

// Why a restore stopped: the table and the reason.
struct RestoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RestoreCounts {
  std::vector<std::string> wiped;     // the tables emptied
  Json restored = Json::object();     // table → rows inserted; −1 for an error entry, 0 for
                                      // anything that is no list
  std::vector<std::string> ignored;   // tables of the document the database does not have
};

// Empties every table on conn, inside its open transaction, and inserts the document's rows
// (read from in as they come): only tables the database has, only their own columns. Any row
// the database refuses stops the restore with RestoreError; the caller rolls back.
RestoreCounts restore_document(db::Connection& conn, std::istream& in);

}  // namespace orvel
