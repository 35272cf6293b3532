#pragma once
// Server-mode connections over MariaDB Connector/C. Statements with arguments run as prepared
// statements (%s becomes ?, values are bound); statements without arguments use the text
// protocol. Errors are mapped onto IntegrityError and DataError like the SQLite side.

#include <memory>
#include <string>

#include "db/connection.h"

namespace orvel::db {

struct MysqlConfig {
  std::string host = "127.0.0.1";
  int port = 3306;
  std::string user = "orvel";
  std::string password;
  std::string database = "orvel";
  std::string unix_socket;  // used instead of host and port when set
};

std::unique_ptr<Connection> connect_mysql(const MysqlConfig& config);

}  // namespace orvel::db
