/*
 * Implements Connection for a MySQL-protocol server through the C client library. execute rewrites
 * %s into ?, starts a transaction before the first statement opens_transaction accepts, and
 * records the original text with the WriteTracker; a statement without arguments then runs over
 * the text protocol, any other through a PreparedStatement held in the connection's
 * KeptStatements. Both paths read column types through kind_of and describe and build rows of the
 * same Value kinds, and server errors pass through raise_mysql. commit updates derived columns and
 * lets the tracker act before COMMIT; rollback lets it act after ROLLBACK.
 */
#include "db/mysql_connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "db/kept_statements.h"
#include "db/derived_columns.h"
#include "db/table_versions.h"

namespace orvel::db {

namespace {

// Constraint failures: duplicate keys, a missing value for a NOT NULL column or one without a
// default, and broken or blocking foreign keys.
bool is_integrity_errno(unsigned err) {
  switch (err) {
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
    case ER_BAD_NULL_ERROR:
    case ER_NO_DEFAULT_FOR_FIELD:
    case ER_NO_REFERENCED_ROW:
    case ER_NO_REFERENCED_ROW_2:
    case ER_ROW_IS_REFERENCED:
    case ER_ROW_IS_REFERENCED_2:
    case ER_CANNOT_ADD_FOREIGN:
      return true;
    default:
      return false;
  }
}

// Values a column cannot take: truncated, out of range, too long, of the wrong form, or a division
// by zero.
bool is_data_errno(unsigned err) {
  switch (err) {
    case WARN_DATA_TRUNCATED:
    case ER_WARN_NULL_TO_NOTNULL:
    case ER_WARN_DATA_OUT_OF_RANGE:
    case ER_NO_DEFAULT:
    case ER_PRIMARY_CANT_HAVE_NULL:
    case ER_DATA_TOO_LONG:
    case ER_DATETIME_FUNCTION_OVERFLOW:
    case ER_TRUNCATED_WRONG_VALUE:
    case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
    case ER_ILLEGAL_VALUE_FOR_TYPE:
    case ER_DATA_OUT_OF_RANGE:
    case ER_DIVISION_BY_ZERO:
      return true;
    default:
      return false;
  }
}

// The message keeps the server's number beside its text, as (err, "message"); integrity numbers
// are tested before data numbers, and any other becomes a plain DatabaseError.
[[noreturn]] void raise_mysql(unsigned err, const char* message) {
  std::string msg = "(" + std::to_string(err) + ", \"" + message + "\")";
  if (is_integrity_errno(err)) throw IntegrityError(msg);
  if (is_data_errno(err)) throw DataError(msg);
  throw DatabaseError(msg);
}

// The Value each column becomes: integer kinds an int64_t, kReal and kDecimal a double, kNull an
// empty value, dates, times and kText strings.
enum class Kind { kInt, kUnsigned, kReal, kDecimal, kDate, kDateTime, kTime, kText, kNull };

Kind kind_of(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      // YEAR is read as an integer; the unsigned flag picks kUnsigned so the fetch binds an
      // unsigned buffer.
      return (f.flags & UNSIGNED_FLAG) ? Kind::kUnsigned : Kind::kInt;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return Kind::kReal;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return Kind::kDecimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return Kind::kDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return Kind::kDateTime;
    case MYSQL_TYPE_TIME:
      return Kind::kTime;
    case MYSQL_TYPE_NULL:
      return Kind::kNull;
    // Any type not listed, strings and blobs among them, is read as text.
    default:
      return Kind::kText;
  }
}

// The columns of a result: their names as a row shape, and each one's kind.
RowShape describe(MYSQL_RES* meta, std::vector<Kind>* kinds) {
  // One kind is appended per column in column order, so kinds[i] matches column i of the returned
  // shape when the caller passes an empty vector.
  unsigned n = mysql_num_fields(meta);
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  Columns names;
  for (unsigned i = 0; i < n; ++i) {
    names.emplace_back(fields[i].name, fields[i].name_length);
    kinds->push_back(kind_of(fields[i]));
  }
  return RowShape(names);
}

// Text of the text protocol -> the value kinds every caller sees.
Value from_text(Kind kind, const char* data, unsigned long len) {
  std::string_view s(data, len);
  switch (kind) {
    case Kind::kInt: {
      int64_t v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    case Kind::kUnsigned: {
      uint64_t v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return static_cast<int64_t>(v);
    }
    case Kind::kReal:
    // DECIMAL comes as text and is parsed into a double, so digits beyond a double's precision do
    // not survive.
    case Kind::kDecimal: {
      double v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    case Kind::kDateTime:
      // A fractional part only appears for columns declared with one; the register has none.
      return std::string(s.substr(0, std::min<size_t>(s.size(), 19)));
    case Kind::kNull:
      return std::monostate{};
    // kDate, kTime and kText keep the text the server sent.
    default:
      return std::string(s);
  }
}

// Renders the binary MYSQL_TIME of the prepared path as text in the same shape as the text
// protocol, so both paths return equal strings; a negative TIME gets a leading minus.
std::string format_time(Kind kind, const MYSQL_TIME& t) {
  char buf[40];
  if (kind == Kind::kDate) {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
  } else if (kind == Kind::kTime) {
    std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", t.neg ? "-" : "", t.hour, t.minute,
                  t.second);
  } else {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
  }
  return buf;
}

std::string to_placeholders(std::string_view sql) {
  std::string out(sql);
  // The search resumes after the inserted ?, so a=%s AND b=%s becomes a=? AND b=?; a %s inside a
  // quoted literal is replaced as well.
  for (size_t at = out.find("%s"); at != std::string::npos; at = out.find("%s", at + 1)) {
    out.replace(at, 2, "?");
  }
  return out;
}

// A kept statement whose result columns changed (a column was added to its table since).
struct StaleStatement : DatabaseError {
  using DatabaseError::DatabaseError;
};

// A prepared statement with its parameter and result buffers.
class PreparedStatement {
 public:
  PreparedStatement(MYSQL* mysql, const std::string& sql) : stmt_(mysql_stmt_init(mysql)) {
    if (!stmt_) raise_mysql(mysql_errno(mysql), mysql_error(mysql));
    // A statement that fails to prepare throws here, before KeptStatements stores it.
    if (mysql_stmt_prepare(stmt_, sql.data(), sql.size()) != 0) fail();
  }
  ~PreparedStatement() { mysql_stmt_close(stmt_); }
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  void execute(const Params& args, Result* result) {
    // The count is checked before anything is bound, so a mismatch throws DatabaseError without a
    // round trip.
    unsigned long expected = mysql_stmt_param_count(stmt_);
    if (expected != args.size()) {
      throw DatabaseError("not all arguments converted: the statement takes " +
                          std::to_string(expected) + ", " + std::to_string(args.size()) + " given");
    }
    // The binds point into these vectors and into the caller's strings, all of which stay alive
    // until execute returns, which is as long as the server reads them.
    std::vector<MYSQL_BIND> binds(args.size());
    std::vector<long long> ints(args.size());
    std::vector<double> reals(args.size());
    std::vector<unsigned long> lengths(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      const Value& v = args[i];
      if (auto* n = std::get_if<int64_t>(&v)) {
        ints[i] = *n;
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &ints[i];
      } else if (auto* d = std::get_if<double>(&v)) {
        reals[i] = *d;
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &reals[i];
      } else if (auto* s = std::get_if<std::string>(&v)) {
        lengths[i] = s->size();
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = const_cast<char*>(s->data());
        b.buffer_length = s->size();
        b.length = &lengths[i];
      } else {
        // Any other Value, the empty one included, is bound as NULL.
        b.buffer_type = MYSQL_TYPE_NULL;
      }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt_, binds.data())) fail();
    if (mysql_stmt_execute(stmt_) != 0) {
      // The client reports that the result columns differ from those seen at preparation; execute
      // catches StaleStatement, forgets the statement and prepares it again.
      if (mysql_stmt_errno(stmt_) == CR_NEW_STMT_METADATA) {
        throw StaleStatement("the table changed since the statement was prepared");
      }
      fail();
    }
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    if (meta) {
      // The stored rows are released at once; the statement is run again later.
      struct Release {
        MYSQL_STMT* stmt;
        MYSQL_RES* meta;
        ~Release() {
          mysql_free_result(meta);
          mysql_stmt_free_result(stmt);
        }
      } release{stmt_, meta};
      fetch_rows(meta, result);
    } else {
      // Without a result set rowcount is the number of affected rows and lastrowid the id
      // generated by an insert.
      result->rowcount = static_cast<int64_t>(mysql_stmt_affected_rows(stmt_));
      result->lastrowid = static_cast<int64_t>(mysql_stmt_insert_id(stmt_));
    }
  }

 private:
  [[noreturn]] void fail() { raise_mysql(mysql_stmt_errno(stmt_), mysql_stmt_error(stmt_)); }

  void fetch_rows(MYSQL_RES* meta, Result* result) {
    my_bool update_max = 1;
    // With this attribute store_result fills each field's max_length, which sizes the text buffers
    // below.
    mysql_stmt_attr_set(stmt_, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
    // All rows are stored on the client first, so max_length is known before the buffers are
    // bound.
    if (mysql_stmt_store_result(stmt_) != 0) fail();
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<Kind> kinds;
    RowShape shape = describe(meta, &kinds);
    result->description = shape.columns();

    std::vector<MYSQL_BIND> binds(n);
    std::vector<long long> ints(n);
    std::vector<double> reals(n);
    std::vector<MYSQL_TIME> times(n);
    std::vector<std::string> texts(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n);
    for (unsigned i = 0; i < n; ++i) {
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      b.is_null = &nulls[i];
      b.length = &lengths[i];
      switch (kinds[i]) {
        case Kind::kInt:
        case Kind::kUnsigned:
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &ints[i];
          b.is_unsigned = kinds[i] == Kind::kUnsigned;
          break;
        case Kind::kReal:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &reals[i];
          break;
        case Kind::kDate:
        case Kind::kDateTime:
        case Kind::kTime:
          // Date and time columns bind a MYSQL_TIME of their own field type, which format_time
          // renders.
          b.buffer_type = fields[i].type;
          b.buffer = &times[i];
          b.buffer_length = sizeof(MYSQL_TIME);
          break;
        default:
          // One byte more than the longest value and never under 2: a max_length of 5 gives 6
          // bytes, one of 0 gives 2.
          texts[i].resize(std::max<unsigned long>(fields[i].max_length, 1) + 1);
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = texts[i].data();
          b.buffer_length = texts[i].size();
      }
    }
    if (n > 0 && mysql_stmt_bind_result(stmt_, binds.data())) fail();
    for (;;) {
      int rc = mysql_stmt_fetch(stmt_);
      if (rc == MYSQL_NO_DATA) break;
      // Only 1 is an error; a fetch that truncated a column goes on, and the column is read whole
      // below.
      if (rc == 1) fail();
      std::vector<Value> values;
      values.reserve(n);
      for (unsigned i = 0; i < n; ++i) {
        // A NULL column becomes an empty value, whatever its kind.
        if (nulls[i]) {
          values.emplace_back(std::monostate{});
          continue;
        }
        switch (kinds[i]) {
          case Kind::kInt:
            values.emplace_back(static_cast<int64_t>(ints[i]));
            break;
          case Kind::kUnsigned:
            values.emplace_back(static_cast<int64_t>(static_cast<unsigned long long>(ints[i])));
            break;
          case Kind::kReal:
            values.emplace_back(reals[i]);
            break;
          case Kind::kDate:
          case Kind::kDateTime:
          case Kind::kTime:
            values.emplace_back(format_time(kinds[i], times[i]));
            break;
          default: {
            std::string text;
            // lengths[i] holds the value's full length; when it is larger than the buffer,
            // mysql_stmt_fetch_column reads the whole value from offset 0 into a string of that
            // size.
            if (lengths[i] <= texts[i].size()) {
              text.assign(texts[i].data(), lengths[i]);
            } else {
              text.resize(lengths[i]);
              MYSQL_BIND whole;
              std::memset(&whole, 0, sizeof whole);
              whole.buffer_type = MYSQL_TYPE_STRING;
              whole.buffer = text.data();
              whole.buffer_length = text.size();
              if (mysql_stmt_fetch_column(stmt_, &whole, i, 0) != 0) fail();
            }
            // DECIMAL and any other non-text kind bound as a string is parsed by from_text; text
            // is kept as read.
            values.push_back(kinds[i] == Kind::kText
                                 ? Value(std::move(text))
                                 : from_text(kinds[i], text.data(), text.size()));
          }
        }
      }
      result->rows.push_back(shape.make(std::move(values)));
    }
    // For a select, rowcount is the number of rows stored.
    result->rowcount = static_cast<int64_t>(mysql_stmt_num_rows(stmt_));
  }

  MYSQL_STMT* stmt_;
};

class MysqlConnection final : public Connection {
 public:
  // The identity is mysql:host:port/database, or mysql:socket/database when a socket is set; for
  // host h, port 3306 and database reg it reads mysql:h:3306/reg. known_true keys its facts on it.
  explicit MysqlConnection(const MysqlConfig& c)
      : identity_("mysql:" +
                  (c.unix_socket.empty() ? c.host + ":" + std::to_string(c.port) : c.unix_socket) +
                  "/" + c.database) {
    static std::once_flag library_once;
    // The client library is initialised once per process, before the first mysql_init, so
    // connections made on several threads do not each initialise it.
    std::call_once(library_once, [] { mysql_library_init(0, nullptr, nullptr); });
    mysql_ = mysql_init(nullptr);
    if (!mysql_) throw DatabaseError("out of memory");
    // The character set is chosen before connecting, so the session uses utf8mb4 from the
    // handshake on.
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned timeout = 10;
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const char* socket = c.unix_socket.empty() ? nullptr : c.unix_socket.c_str();
    // When a socket is given the host is passed as null and the socket is used instead.
    if (!mysql_real_connect(mysql_, socket ? nullptr : c.host.c_str(), c.user.c_str(),
                            c.password.c_str(), c.database.c_str(), static_cast<unsigned>(c.port),
                            socket, 0)) {
      // The error number and text are copied before mysql_close frees the handle that holds them.
      unsigned err = mysql_errno(mysql_);
      std::string msg = mysql_error(mysql_);
      mysql_close(mysql_);
      raise_mysql(err, msg.c_str());
    }
    // Autocommit stays on; transactions are opened explicitly by begin_if_changing.
    mysql_autocommit(mysql_, 1);
  }

  ~MysqlConnection() override {
    // Kept statements close before the handle they belong to, and an open transaction is rolled
    // back before the link closes.
    statements_.clear();
    if (in_transaction_) mysql_real_query(mysql_, "ROLLBACK", 8);
    mysql_close(mysql_);
  }

  Result execute(std::string_view sql, const Params& args) override {
    // The statement is keyed and prepared in its ? form, while the tracker is given the text as
    // the caller wrote it.
    std::string text = to_placeholders(sql);
    begin_if_changing(text);
    writes_.saw(sql);
    Result result;
    // Without arguments the text runs over the text protocol, so nothing is prepared or kept for
    // it.
    if (args.empty()) {
      run_text(text, &result);
    } else {
      try {
        prepared(text).execute(args, &result);
      } catch (const StaleStatement&) {
        // Only a statement with result rows goes stale, and running it again changes nothing.
        statements_.forget(text);
        // The rerun starts from an empty result.
        result = Result{};
        prepared(text).execute(args, &result);
      }
    }
    return result;
  }

  // Runs one prepared statement once per argument list: rowcount adds each run's affected rows, a
  // negative count as 0, and lastrowid is the last run's. Three lists each inserting one row give
  // rowcount 3.
  Result executemany(std::string_view sql, const std::vector<Params>& arg_lists) override {
    std::string text = to_placeholders(sql);
    begin_if_changing(text);
    writes_.saw(sql);
    Result total;
    total.rowcount = 0;
    // An empty list has already opened the transaction and been recorded, but prepares and runs
    // nothing.
    if (arg_lists.empty()) return total;
    PreparedStatement& stmt = prepared(text);
    for (const auto& args : arg_lists) {
      Result one;
      stmt.execute(args, &one);
      total.rowcount += std::max<int64_t>(one.rowcount, 0);
      total.lastrowid = one.lastrowid;
    }
    return total;
  }

  void commit() override {
    // Derived columns are written inside the open transaction, so they commit together with the
    // data; before_commit runs even without one.
    if (in_transaction_) update_derived_columns(*this, writes_);
    writes_.before_commit(*this);
    if (in_transaction_) {
      // The flag drops before COMMIT is sent, so a COMMIT that fails does not leave the connection
      // marked as inside a transaction.
      in_transaction_ = false;
      simple("COMMIT");
    }
  }
  void rollback() override {
    if (in_transaction_) {
      in_transaction_ = false;
      simple("ROLLBACK");
    }
    // The tracker is told after the rollback, whether or not a transaction was open.
    writes_.after_rollback(*this);
  }
  Dialect dialect() const override { return Dialect::kMysql; }
  bool reusable() const override {
    // mysql_errno holds the last call's error; a lost or out-of-sync link, or a transaction still
    // open, keeps the connection from being reused.
    unsigned err = mysql_errno(mysql_);
    bool lost = err == CR_SERVER_GONE_ERROR || err == CR_SERVER_LOST ||
                err == CR_COMMANDS_OUT_OF_SYNC || err == CR_SERVER_LOST_EXTENDED;
    return !in_transaction_ && !lost;
  }
  std::string identity() const override { return identity_; }

 private:
  void simple(const char* sql) {
    if (mysql_real_query(mysql_, sql, std::strlen(sql)) != 0) {
      raise_mysql(mysql_errno(mysql_), mysql_error(mysql_));
    }
  }

  PreparedStatement& prepared(const std::string& text) {
    // make runs only when no statement is kept for this text.
    return statements_.get(text, [&] { return std::make_unique<PreparedStatement>(mysql_, text); });
  }

  void begin_if_changing(const std::string& sql) {
    // Only the first statement that opens_transaction accepts starts a transaction; later ones run
    // inside it until commit or rollback.
    if (in_transaction_ || !opens_transaction(sql)) return;
    simple("START TRANSACTION");
    in_transaction_ = true;
  }

  void run_text(const std::string& sql, Result* result) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
      raise_mysql(mysql_errno(mysql_), mysql_error(mysql_));
    }
    // store_result returns null both for a statement without a result set and on failure;
    // field_count tells the two apart.
    MYSQL_RES* res = mysql_store_result(mysql_);
    if (!res) {
      if (mysql_field_count(mysql_) != 0) raise_mysql(mysql_errno(mysql_), mysql_error(mysql_));
      result->rowcount = static_cast<int64_t>(mysql_affected_rows(mysql_));
      result->lastrowid = static_cast<int64_t>(mysql_insert_id(mysql_));
      return;
    }
    unsigned n = mysql_num_fields(res);
    std::vector<Kind> kinds;
    RowShape shape = describe(res, &kinds);
    result->description = shape.columns();
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      unsigned long* lengths = mysql_fetch_lengths(res);
      std::vector<Value> values;
      values.reserve(n);
      for (unsigned i = 0; i < n; ++i) {
        // A null pointer is SQL NULL; other values go through from_text, giving the same kinds as
        // the prepared path.
        values.push_back(row[i] ? from_text(kinds[i], row[i], lengths[i]) : Value{});
      }
      result->rows.push_back(shape.make(std::move(values)));
    }
    result->rowcount = static_cast<int64_t>(mysql_num_rows(res));
    mysql_free_result(res);
  }

  std::string identity_;
  WriteTracker writes_;
  MYSQL* mysql_ = nullptr;
  bool in_transaction_ = false;
  // Few per connection: the server counts prepared statements against one limit for all.
  KeptStatements<PreparedStatement> statements_{64};
};

}  // namespace

// The connection is made in the constructor, so a failed connect throws here and nothing is
// returned.
std::unique_ptr<Connection> connect_mysql(const MysqlConfig& config) {
  return std::make_unique<MysqlConnection>(config);
}

}  // namespace orvel::db
