#pragma once
// Server-mode connections over MariaDB Connector/C. Statements with arguments run as prepared
// statements (%s becomes ?, values are bound); statements without arguments use the text
// protocol. Errors are mapped onto IntegrityError and DataError like the SQLite side.

#include <memory>
#include <string>

#include "base/config.h"
#include "db/connection.h"

namespace orvel::db {

std::unique_ptr<Connection> connect_mysql(const MysqlConfig& config);

}  // namespace orvel::db
