#pragma once
// First run of a standalone database: the base schema from the MySQL dump, and the first
// administrator account.

#include <filesystem>
#include <string>

#include "db/connection.h"

namespace orvel::db {

// Creates the schema in the SQLite file at path (parent folders included) and, when the file
// holds no account yet, the administrator "admin" with the given password hash and the setting
// village_name = "本村（单机版）". A table statement SQLite rejects is skipped; a missing schema
// file or users table throws.
void init_sqlite_db(const std::filesystem::path& path, const std::string& admin_password_hash);

// Inserts the administrator "admin" (display name 系统管理员) with the password hash when users
// holds no row. Returns true when it did.
bool seed_first_admin(Connection& conn, const std::string& admin_password_hash);

// A database file that is missing or smaller than this is treated as never created.
constexpr std::uintmax_t kMinDatabaseBytes = 100;

}  // namespace orvel::db
