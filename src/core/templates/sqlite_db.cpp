/*
 * Wraps a SQLite connection whose statements are prepared on first use, cached by their SQL text
 * and reset after each run. Calls go through select, which binds by way of prepare and copies all
 * rows into JSON before returning, so no cursor stays open between calls. Errors pass through
 * failure, which turns a result code into the user's text and the damaged flag. Transaction drives
 * the same connection with plain BEGIN, COMMIT and ROLLBACK.
 */
#include "core/templates/sqlite_db.h"

#include <sqlite3.h>

#include "base/failure.h"
#include "core/net/api.h"

namespace sqlite {

namespace {

// What happened, in the user's words, for the result code of the failed call.
DatabaseError failure(sqlite3* db, int code, const QString& file) {
  const QString raw = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
  // The low byte is the primary code; extended codes add detail above it. 1032, a variant of
  // read-only, gives 1032 & 0xff = 8, SQLITE_READONLY.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {QStringLiteral("模板库正被另一个程序占用，请关闭占用它的程序后重试"), false};
    case SQLITE_READONLY:
      return {QStringLiteral("模板库文件只读，无法保存更改：") + file +
                  QStringLiteral("。请检查这个文件及其文件夹的写入权限"),
              false};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return {QStringLiteral("模板库文件已损坏：") + file +
                  QStringLiteral("。重新打开动态模板时，它会被移到一旁并新建模板库"),
              true};
    case SQLITE_FULL:
      return {QStringLiteral("磁盘空间不足，模板库未能保存这次更改"), false};
    case SQLITE_CANTOPEN:
      return {QStringLiteral("无法打开模板库文件：") + file + QStringLiteral("。请检查文件夹权限"), false};
    case SQLITE_IOERR:
      return {
          QStringLiteral("读写模板库文件时出错：") + file + QStringLiteral("（") + raw + QStringLiteral("）"),
          false};
    default:
      return {QStringLiteral("模板库读写失败：") + raw, false};
  }
}

}  // namespace

Connection::Connection(const QString& path) : file(path) {
  const QByteArray name = path.toUtf8();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. The
    // error is built first, since closing destroys that message, and the destructor won't run for
    // a constructor that throws.
    const DatabaseError error = failure(db, db ? sqlite3_extended_errcode(db) : rc, file);
    sqlite3_close(db);
    db = nullptr;
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  // The templates page and the editor's submit record may hold the file at the same moment.
  sqlite3_busy_timeout(db, busyTimeoutMs);
}

void Connection::checkIntegrity() {
  const Json rows = select("PRAGMA quick_check");
  // A sound file gives exactly one row saying "ok"; otherwise the rows describe the problems
  // found.
  if (rows.size() == 1 && api::text(api::member(rows.at(0), "quick_check")) == QLatin1String("ok")) return;
  throw DatabaseError(QStringLiteral("模板库文件已损坏：") + file, true);
}

Connection::~Connection() { close(); }

void Connection::close() {
  // Statements are finalised before their connection closes. A second call finds an empty cache
  // and a null handle and does nothing, so the destructor may follow an explicit close().
  for (sqlite3_stmt* statement : std::as_const(prepared)) sqlite3_finalize(statement);
  prepared.clear();
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

bool Connection::inTransaction() const { return db && !sqlite3_get_autocommit(db); }

void Connection::fail(sqlite3_stmt* statement) const {
  // The message is read before the reset, which may change the connection's error state. The reset
  // then leaves the cached statement ready for its next use.
  const DatabaseError error = failure(db, db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, file);
  if (statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  throw error;
}

sqlite3_stmt* Connection::prepare(const char* sql, std::initializer_list<Value> parameters) {
  if (!db) throw ApiFailure(499, QStringLiteral("模板库已关闭"));
  // The lookup key only borrows the caller's text; the inserted key below is a real copy, because
  // the cache outlives the call.
  const QByteArray key = QByteArray::fromRawData(sql, qsizetype(qstrlen(sql)));
  sqlite3_stmt* statement = prepared.value(key);
  if (!statement) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) fail();
    prepared.insert(QByteArray(sql), statement);
  }
  int index = 1;
  for (const Value& value : parameters) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<qint64>(value)) {
      rc = sqlite3_bind_int64(statement, index, std::get<qint64>(value));
    } else if (std::holds_alternative<QString>(value)) {
      const QByteArray text = std::get<QString>(value).toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, as the local buffer is gone before the
      // statement runs.
      rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) fail(statement);
    ++index;
  }
  return statement;
}

Json Connection::select(const char* sql, std::initializer_list<Value> parameters) {
  sqlite3_stmt* statement = prepare(sql, parameters);
  Json rows = Json::array();
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(statement);
    Json row = Json::object();
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(statement, c);
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          row[name] = qint64(sqlite3_column_int64(statement, c));
          break;
        case SQLITE_FLOAT:
          row[name] = sqlite3_column_double(statement, c);
          break;
        case SQLITE_NULL:
          row[name] = nullptr;
          break;
        default: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          // The length comes from SQLite, not from a terminator, so a text with embedded zero
          // characters is kept whole. Blobs take this branch too.
          row[name] = std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, c)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  // Ends the statement's hold on the database and drops the bound values; the statement itself
  // stays cached.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rows;
}

void Connection::exec(const char* sql, std::initializer_list<Value> parameters) { select(sql, parameters); }

Transaction::Transaction(Connection& connection) : connection(connection) {
  // A transaction inside another one (a memory write inside a submit) joins it.
  owner = !connection.inTransaction();
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through the changes.
  if (owner) connection.exec("BEGIN IMMEDIATE");
}

// A joined transaction does nothing here: the outer one decides. Exceptions are swallowed because
// one leaving a destructor would end the program.
Transaction::~Transaction() {
  if (owner && !done) {
    try {
      connection.exec("ROLLBACK");
    } catch (...) {
      // The failure being raised is the one that matters.
    }
  }
}

void Transaction::commit() {
  // If COMMIT throws, done stays false and the destructor rolls back.
  if (owner) connection.exec("COMMIT");
  done = true;
}

}  // namespace sqlite
