#pragma once
// A thin owner of one SQLite connection: statements with bound parameters only, rows read as
// JSON maps by column name, and every failure raised as a DatabaseError that says in Chinese what
// happened to which file.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <initializer_list>
#include <optional>
#include <variant>

#include "base/failure.h"
#include "base/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

// A parameter: NULL, an integer or a text.
using Value = std::variant<std::nullptr_t, qint64, QString>;

// A failure of the database: the text for the user, and whether the file itself is damaged (not a
// database, malformed, or failing its integrity check), as opposed to locked, read-only or full.
class DatabaseError : public ApiFailure {
 public:
  DatabaseError(QString message, bool damaged) : ApiFailure(500, std::move(message)), isDamaged(damaged) {}
  bool damaged() const { return isDamaged; }

 private:
  bool isDamaged;
};

class Connection {
 public:
  // How long a statement waits for another connection's lock before it fails.
  static constexpr int busyTimeoutMs = 5000;

  // Opens or creates the file (":memory:" for a private in-memory database); DatabaseError on
  // failure.
  explicit Connection(const QString& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement; its rows, each a map of column name to value (integers, reals, texts, null).
  Json select(const char* sql, std::initializer_list<Value> parameters = {});
  void exec(const char* sql, std::initializer_list<Value> parameters = {});
  void close();
  bool open() const { return db != nullptr; }
  // SQLite's quick integrity check of the whole file; DatabaseError (damaged) unless it passes.
  void checkIntegrity();
  bool inTransaction() const;
  // The library's own handle, to register functions on; null once closed.
  sqlite3* handle() const { return db; }

 private:
  // The statement of `sql` with the parameters bound, prepared once per connection.
  sqlite3_stmt* prepare(const char* sql, std::initializer_list<Value> parameters);
  [[noreturn]] void fail(sqlite3_stmt* statement = nullptr) const;
  QString file;
  sqlite3* db = nullptr;
  QHash<QByteArray, sqlite3_stmt*> prepared;
};

// BEGIN IMMEDIATE now; ROLLBACK unless commit() ran. Nested use joins the outer transaction.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  void commit();

 private:
  Connection& connection;
  bool owner;
  bool done = false;
};

}  // namespace sqlite
