/*
 * Keeps one account's templates, tasks, messages and searchable memories in a SQLite file. open()
 * has a worker run openNow(), which checks the file, may move a damaged one aside and constructs
 * the store; construction prepares tables and indexes and adds missing starters. Later calls reach
 * the connection through live(), which refuses a closed store. A memory lives in its row, the
 * full-text index and the work-id index, and these change together inside a transaction. Update
 * times come from stamp(), so lists sorted by them follow the order of writing.
 */
#include "core/templates/template_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include "base/code_points.h"
#include "base/failure.h"
#include "base/iso_time.h"
#include "core/diagnostics/zone.h"
#include "core/media/worker.h"
#include "core/net/api.h"
#include "core/templates/phrase_rank.h"
#include "core/templates/post_assembly.h"
#include "core/templates/sqlite_db.h"
#include "core/templates/work_id_index.h"

using namespace dynamic_templates;

namespace {

void checkOwner(qint64 uid) {
  if (uid < 1) throw ApiFailure(400, QStringLiteral("需要已登录账号"));
}

// Parsing is told not to throw: a damaged body yields a discarded value, which is not an object
// and so becomes an empty one, as does valid JSON of another type.
Json decodedObject(const Json& row) {
  Json body = Json::parse(api::text(api::member(row, "body")).toStdString(), nullptr, false);
  return body.is_object() ? body : Json::object();
}

// The word goes into a template's memory text, so that a search for 游戏 or 音声 finds templates of
// that kind.
QString kindWord(const QString& kind) {
  if (kind == u"game") return QStringLiteral("游戏");
  if (kind == u"asmr") return QStringLiteral("音声");
  if (kind == u"comic") return QStringLiteral("漫画");
  if (kind == u"animation") return QStringLiteral("动画");
  return QStringLiteral("其他作品");
}

// Runs at every open, hence IF NOT EXISTS throughout. Messages refer to their task and are deleted
// with it, while memories carry a plain task_id that deleteTask has to follow by hand. The
// full-text table holds its own copy of title and content, so a change to memories does not reach
// it by itself.
constexpr const char* schema[] = {
    "CREATE TABLE IF NOT EXISTS templates (id TEXT NOT NULL, version INTEGER NOT NULL, body TEXT NOT NULL, "
    "updated TEXT NOT NULL, PRIMARY KEY(id,version))",
    "CREATE TABLE IF NOT EXISTS tasks (id TEXT PRIMARY KEY, body TEXT NOT NULL, updated TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS messages (seq INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL "
    "REFERENCES tasks(id) ON DELETE CASCADE, role TEXT NOT NULL, content TEXT NOT NULL, created TEXT NOT "
    "NULL)",
    "CREATE INDEX IF NOT EXISTS task_messages ON messages(task_id,seq)",
    "CREATE TABLE IF NOT EXISTS memories (id TEXT PRIMARY KEY, task_id TEXT, kind TEXT NOT NULL, title TEXT "
    "NOT "
    "NULL, content TEXT NOT NULL, updated TEXT NOT NULL)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS memory_search USING fts5(id UNINDEXED, title, content, "
    "tokenize='trigram')",
};

constexpr int searchLimit = 20;

// The user version of a file whose work-id index is in step with its full-text index. A build
// without that index writes 1 whenever it opens the file, so a file it wrote to is filled again.
constexpr int workIdsInStep = 2;

// The summary columns of a task row, kept beside its body so that a list of every task reads a
// few short columns instead of decoding each body.
constexpr const char* summaryColumns[][2] = {
    {"title", "$.fields.title"},          {"status", "$.status"},      {"template_id", "$.template.id"},
    {"template_name", "$.template.name"}, {"created", "$.created_at"},
};

// Brings a tasks table up to the current summary columns. Columns already present are skipped, so
// a second open changes nothing, and a table just created by the schema gets them here as well.
void addSummaryColumns(sqlite::Connection& db) {
  QSet<QString> present;
  for (const auto& row : db.select("PRAGMA table_info(tasks)"))
    present.insert(api::text(api::member(row, "name")));
  for (const auto& [column, path] : summaryColumns) {
    if (present.contains(QLatin1String(column))) continue;
    // Names and paths are the constants above, never input.
    const QByteArray add = QByteArray("ALTER TABLE tasks ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''";
    db.exec(add.constData());
    // json_extract fails on malformed JSON, so rows with an invalid body are left at the column
    // default. It gives NULL for a path that does not exist, which ifnull replaces because the
    // column is NOT NULL.
    const QByteArray fill = QByteArray("UPDATE tasks SET ") + column + "=ifnull(json_extract(body,'" + path +
                            "'),'') WHERE json_valid(body)";
    db.exec(fill.constData());
  }
}

}  // namespace

// Gives each account a file of its own: uid 42 uses dynamic-templates/account-42.sqlite under the
// base directory.
QString DynamicTemplateStore::databasePath(qint64 uid, const QString& baseDirectory) {
  const QString base = baseDirectory.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           : baseDirectory;
  return base + QStringLiteral("/dynamic-templates/account-") + QString::number(uid) +
         QStringLiteral(".sqlite");
}

namespace {

std::unique_ptr<DynamicTemplateStore> checkedStore(qint64 uid, const QString& path) {
  auto connection = std::make_unique<sqlite::Connection>(path);
  connection->checkIntegrity();
  return std::make_unique<DynamicTemplateStore>(uid, std::move(connection));
}

// Moves a damaged database (with its write-ahead log) beside itself as
// "<file>.damaged-<UTC time>"; returns the new path. The shared-memory index is only a cache of
// the log and is removed.
QString setAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString target = path + QStringLiteral(".damaged-") + stamp;
  // The stamp has a resolution of one second, so a second file set aside within the same second
  // gets "-2", the next "-3".
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
  if (!QFile::rename(path, target))
    throw ApiFailure(500, QStringLiteral("模板库文件已损坏，且无法移到一旁：") + path +
                              QStringLiteral("。请检查文件夹的写入权限"));
  const QString log = path + QStringLiteral("-wal");
  // SQLite looks for the log under the database's name plus "-wal". Renaming it alongside keeps
  // recent changes with the old file and keeps the new database from meeting a foreign log at its
  // path.
  if (QFileInfo::exists(log)) QFile::rename(log, target + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
  return target;
}

}  // namespace

std::unique_ptr<DynamicTemplateStore> DynamicTemplateStore::openNow(qint64 uid, const QString& path,
                                                                    OnDamage onDamage) {
  // The folder has to exist first, since SQLite creates a missing database file but not its
  // directory.
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw ApiFailure(500, QStringLiteral("无法创建模板库文件夹：") + QFileInfo(path).absolutePath());
  try {
    return checkedStore(uid, path);
  } catch (const sqlite::DatabaseError& error) {
    // An error that does not report damage goes to the caller and moves no file; damage is handled
    // here when the caller chose setAside.
    if (!error.damaged() || onDamage != OnDamage::setAside) throw;
  }
  // Never written over: the old file stays beside the new one for the user to keep or recover.
  const QString aside = setAside(path);
  // Opens a fresh file at the same path. This stands outside the try block, so a failure here
  // reaches the caller instead of setting another file aside.
  std::unique_ptr<DynamicTemplateStore> store = checkedStore(uid, path);
  store->notice = QStringLiteral("模板库文件已损坏，已移到 ") + aside +
                  QStringLiteral("，并新建了模板库。原有的模板与任务仍在那个文件中。");
  return store;
}

QCoro::Task<std::unique_ptr<DynamicTemplateStore>> DynamicTemplateStore::open(qint64 uid,
                                                                              QString baseDirectory,
                                                                              OnDamage onDamage) {
  checkOwner(uid);
  const QString path = databasePath(uid, baseDirectory);
  // The integrity check, the schema, the starters and the index merge take from a few to a few
  // hundred milliseconds (seconds on a cold disk): a worker does them while the event loop goes
  // on drawing. The connection is opened without SQLite's mutex, so one thread uses it at a time:
  // the worker until the store is handed back, the event loop from then on. The holder deletes
  // a store nobody is left to take.
  // The worker is a thread of its own, started now: not queued behind the covers the global pool
  // decodes, and with the standing of the thread that opens (a new thread takes its creator's
  // credentials, which the read-only tests lower). The pool ends with this frame, after the work.
  QThreadPool worker;
  // Named first: GCC 12 mishandles temporaries that live across a co_await.
  auto work = [uid, path, onDamage] {
    return std::make_shared<std::unique_ptr<DynamicTemplateStore>>(openNow(uid, path, onDamage));
  };
  auto opening = media_worker::runOn(&worker, std::move(work));
  const std::shared_ptr<std::unique_ptr<DynamicTemplateStore>> opened = co_await std::move(opening);
  std::unique_ptr<DynamicTemplateStore> store = std::move(*opened);
  // The notice stays in the store for the caller as well; recording it adds the damage to the
  // diagnostics even though opening succeeded.
  if (!store->notice.isEmpty())
    zone::record(std::make_exception_ptr(ApiFailure(500, store->notice)),
                 QStringLiteral("dynamic-templates"));
  co_return store;
}

// The steps depend on each other: tables come before their added columns, both before the
// starters, and the work-id index has to exist before saveTemplate writes a starter's memory
// through it.
DynamicTemplateStore::DynamicTemplateStore(qint64 owner, std::unique_ptr<sqlite::Connection> connection)
    : ownerUid(owner), db(std::move(connection)) {
  checkOwner(owner);
  skipped = [](std::exception_ptr error) { zone::record(error, QStringLiteral("dynamic-templates")); };
  // SQLite keeps this setting per connection and ignores a change inside a transaction. Without
  // it, deleting a task would leave its messages behind.
  db->exec("PRAGMA foreign_keys = ON");
  db->select("PRAGMA journal_mode = WAL");
  for (const char* statement : schema) db->exec(statement);
  addSummaryColumns(*db);
  for (const char* statement : WorkIdIndex::schema) db->exec(statement);
  workIds = std::make_unique<WorkIdIndex>(*db);
  const Json version = db->select("PRAGMA user_version");
  if (version.empty() || api::number(api::member(version.at(0), "user_version")) < workIdsInStep) {
    // Refill and version number are committed together, so an interrupted refill leaves the old
    // number and is repeated at the next open. The 2 in the statement has to match workIdsInStep.
    sqlite::Transaction transaction(*db);
    workIds->refill();
    db->exec("PRAGMA user_version = 2");
    transaction.commit();
  }
  // A starter is added when no version of its id is stored, so a starter the user has edited is
  // not overwritten. One whose versions were all deleted is added again at the next open.
  for (const DynamicTemplate& starter : starterDynamicTemplates())
    if (db->select("SELECT id FROM templates WHERE id = ? LIMIT 1", {starter.id()}).empty())
      saveTemplate(starter.json());
  db->exec("PRAGMA user_version = 2");
  // Every memory write adds a small segment to the full-text index, and a search reads them all:
  // merging them when a store opens keeps searches fast. Nearly free when already merged.
  db->exec("INSERT INTO memory_search(memory_search) VALUES('optimize')");
  // When the ranking function cannot be installed, search() uses the full-text index's own ranking
  // instead.
  phraseRanked = phrase_rank::install(db->handle());
}

DynamicTemplateStore::~DynamicTemplateStore() { close(); }

// May be called more than once, which the destructor relies on after an explicit close. The
// Connection object stays allocated; live() is what turns later use into an error.
void DynamicTemplateStore::close() {
  if (isClosed) return;
  isClosed = true;
  db->close();
}

sqlite::Connection& DynamicTemplateStore::live() {
  if (isClosed) throw ApiFailure(499, QStringLiteral("模板库已关闭"));
  return *db;
}

// Gives strictly increasing times within one store, even when two calls fall into the same
// millisecond or the clock is set back. Two calls at 250 ms yield 250 and 251, so sorting by
// update time keeps the order of writing.
QString DynamicTemplateStore::stamp() {
  QDateTime now = QDateTime::currentDateTimeUtc();
  if (lastStamp.isValid() && now <= lastStamp) now = lastStamp.addMSecs(1);
  lastStamp = now;
  return iso_time::utcText(now);
}

QList<DynamicTemplate> DynamicTemplateStore::templates() {
  // Older versions stay in the table; the subquery picks the highest version of each id.
  const Json rows = live().select(
      "SELECT body FROM templates t WHERE version = (SELECT MAX(version) FROM templates v WHERE v.id=t.id) "
      "ORDER BY updated DESC");
  QList<DynamicTemplate> list;
  for (const auto& row : rows) {
    try {
      list.append(DynamicTemplate(decodedObject(row)));
    } catch (...) {
      // One damaged version must not hide every other template.
      if (skipped) skipped(std::current_exception());
    }
  }
  return list;
}

// Appends a version and leaves the earlier ones untouched. The version in `map` is ignored: if the
// highest stored one is 3, the copy becomes 4. The template is constructed before the transaction
// begins, so a map its constructor refuses writes nothing.
DynamicTemplate DynamicTemplateStore::saveTemplate(const Json& map) {
  sqlite::Connection& connection = live();
  const QString id = qtext(api::member(map, "id"));
  // MAX without GROUP BY returns a row even for an unknown id, with a NULL value, so at(0) below
  // has something to read.
  const Json highest = connection.select("SELECT MAX(version) AS version FROM templates WHERE id=?", {id});
  Json copy = copyDynamicJson(map);
  copy["version"] = api::number(api::member(highest.at(0), "version")) + 1;
  const DynamicTemplate stored(copy);
  const QString aliases = qtext(api::member(stored.json(), "aliases"));
  const QString notes = qtext(api::member(stored.json(), "notes"));
  sqlite::Transaction transaction(connection);
  connection.exec(
      "INSERT INTO templates(id,version,body,updated) VALUES(?,?,?,?)",
      {stored.id(), qint64(stored.version()), QString::fromStdString(stored.json().dump()), stamp()});
  // The memory's id carries no version, so saving again replaces the entry and a search finds the
  // newest version alone.
  putMemoryRows(QStringLiteral("template.") + stored.id(),
                kindWord(stored.kind()) + u' ' + aliases + u'\n' + notes + QStringLiteral("\n模板版本 ") +
                    QString::number(stored.version()),
                QStringLiteral("template"), stored.name(), std::nullopt);
  transaction.commit();
  return stored;
}

void DynamicTemplateStore::deleteTemplate(const QString& id) {
  sqlite::Connection& connection = live();
  sqlite::Transaction transaction(connection);
  // Removes the whole history of the template, not just its newest version.
  connection.exec("DELETE FROM templates WHERE id=?", {id});
  deleteMemory(QStringLiteral("template.") + id);
  transaction.commit();
}

Json DynamicTemplateStore::tasks() {
  Json list = Json::array();
  for (const auto& row : live().select("SELECT body FROM tasks ORDER BY updated DESC"))
    list.push_back(decodedObject(row));
  return list;
}

Json DynamicTemplateStore::taskSummaries() {
  Json list = Json::array();
  for (const auto& row :
       live().select("SELECT id,title,status,template_id,template_name,created,updated FROM "
                     "tasks ORDER BY updated DESC")) {
    Json summary = Json::object();
    // The row is const, so reading a column that was not selected would be undefined. Keep these
    // names in step with the SELECT list.
    summary["id"] = row["id"];
    summary["title"] = row["title"];
    summary["status"] = row["status"];
    summary["template_id"] = row["template_id"];
    summary["template_name"] = row["template_name"];
    summary["created_at"] = row["created"];
    summary["updated_at"] = row["updated"];
    list.push_back(std::move(summary));
  }
  return list;
}

// An unknown id gives nullopt, while a stored task with an unreadable body gives an empty object.
std::optional<Json> DynamicTemplateStore::task(const QString& id) {
  const Json rows = live().select("SELECT body FROM tasks WHERE id=?", {id});
  if (rows.empty()) return std::nullopt;
  return decodedObject(rows.at(0));
}

// Writes the new time into the caller's task as well as the table; TaskWriter reads it from there
// for its `written` signal. An existing "updated_at" is replaced.
void DynamicTemplateStore::saveTask(Json& task) {
  sqlite::Connection& connection = live();
  const QString id = qtext(api::member(task, "id"));
  if (id.isEmpty()) throw FormatError(QStringLiteral("任务编号缺失"));
  const QString updated = stamp();
  task["updated_at"] = utf8(updated);
  const Json& from = api::member(task, "template");
  // An upsert instead of INSERT OR REPLACE: replacing would delete the old row first, and the
  // cascade would take the task's messages with it. The summary values have to follow the same
  // JSON paths as summaryColumns, which fills these columns in older files.
  connection.exec(
      "INSERT INTO tasks(id,body,updated,title,status,template_id,template_name,created) "
      "VALUES(?,?,?,?,?,?,?,?) "
      "ON CONFLICT(id) DO UPDATE SET body=excluded.body,updated=excluded.updated,title=excluded.title,"
      "status=excluded.status,template_id=excluded.template_id,template_name=excluded.template_name,"
      "created=excluded.created",
      {id, QString::fromStdString(task.dump(-1, ' ', false, Json::error_handler_t::replace)), updated,
       qtext(api::member(api::member(task, "fields"), "title")), qtext(api::member(task, "status")),
       qtext(api::member(from, "id")), qtext(api::member(from, "name")),
       qtext(api::member(task, "created_at"))});
}

void DynamicTemplateStore::deleteTask(const QString& id) {
  sqlite::Connection& connection = live();
  sqlite::Transaction transaction(connection);
  connection.exec("DELETE FROM tasks WHERE id=?", {id});
  // The two indexes know memories by id and not by task, so the ids are collected from the table
  // first. The messages need no step of their own, since the foreign key removes them with the
  // task.
  for (const auto& row : connection.select("SELECT id FROM memories WHERE task_id=?", {id})) {
    const QString memory = qtext(api::member(row, "id"));
    connection.exec("DELETE FROM memory_search WHERE id=?", {memory});
    workIds->remove(memory);
    connection.exec("DELETE FROM memories WHERE id=?", {memory});
  }
  transaction.commit();
}

// The task has to be stored already, because the foreign key refuses a message for an unknown task
// id.
void DynamicTemplateStore::addMessage(const QString& taskId, const QString& role, const QString& content) {
  sqlite::Connection& connection = live();
  if (role != u"user" && role != u"assistant" && role != u"tool")
    throw ApiFailure(400, QStringLiteral("消息类型错误"));
  connection.exec("INSERT INTO messages(task_id,role,content,created) VALUES(?,?,?,?)",
                  {taskId, role, content, stamp()});
}

Json DynamicTemplateStore::messages(const QString& taskId) {
  return live().select("SELECT seq,role,content,created FROM messages WHERE task_id=? ORDER BY seq",
                       {taskId});
}

void DynamicTemplateStore::putMemory(const QString& id, const QString& content, const QString& kind,
                                     const QString& title, const std::optional<QString>& taskId) {
  sqlite::Connection& connection = live();
  // The row and its index entry change together or not at all.
  sqlite::Transaction transaction(connection);
  putMemoryRows(id, content, kind, title, taskId);
  transaction.commit();
}

// Opens no transaction of its own, so that saveTemplate and markSubmitted can commit the memory
// together with their other rows. Call it inside a transaction, as putMemory does.
void DynamicTemplateStore::putMemoryRows(const QString& id, const QString& content, const QString& kind,
                                         const QString& title, const std::optional<QString>& taskId) {
  sqlite::Connection& connection = live();
  const sqlite::Value task = taskId ? sqlite::Value(*taskId) : sqlite::Value(nullptr);
  connection.exec(
      "INSERT INTO memories(id,task_id,kind,title,content,updated) VALUES(?,?,?,?,?,?) ON CONFLICT(id) DO "
      "UPDATE "
      "SET task_id=excluded.task_id,kind=excluded.kind,title=excluded.title,content=excluded.content,"
      "updated=excluded.updated",
      {id, task, kind, title, content, stamp()});
  // A full-text table has no unique id to resolve a conflict on, so an update is a delete followed
  // by an insert.
  connection.exec("DELETE FROM memory_search WHERE id=?", {id});
  workIds->remove(id);
  connection.exec("INSERT INTO memory_search(id,title,content) VALUES(?,?,?)", {id, title, content});
  // Has to follow the full-text insert directly, since another insert would change the answer. The
  // work-id index receives the same row number as the full-text entry.
  const Json row = connection.select("SELECT last_insert_rowid() AS row");
  workIds->add(api::member(row.at(0), "row").get<qint64>(), id, title.toUtf8(), content.toUtf8());
}

// Chooses among four ways: an empty query lists the latest memories, a work id uses its own index,
// other text of three or more characters uses the full-text index, and shorter text falls back to
// LIKE.
Json DynamicTemplateStore::search(const QString& query) {
  sqlite::Connection& connection = live();
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty())
    return connection.select(
        "SELECT id,task_id,kind,title,content,updated FROM memories ORDER BY updated DESC LIMIT ?",
        {qint64(searchLimit)});
  // The trigram index stores runs of three characters and cannot answer a shorter query. Code
  // points are counted because an emoji is one character there but two units in a QString.
  if (code_points::count(trimmed) >= 3) {
    // A work id is looked up in its own index, ranked as the full-text index ranks it.
    if (const std::optional<QByteArray> key = workIds->key(trimmed)) {
      Json rows = Json::array();
      for (const QString& id : workIds->ranked(*key)) {
        Json found =
            connection.select("SELECT id,task_id,kind,title,content,updated FROM memories WHERE id=?", {id});
        // An index entry without a memory row is passed over and does not use up one of the 20
        // places.
        if (found.empty()) continue;
        rows.push_back(std::move(found.at(0)));
        if (rows.size() == std::size_t(searchLimit)) break;
      }
      return rows;
    }
    QString phrase = trimmed;
    // In double quotes the query is one literal phrase, so words such as AND or a star lose their
    // meaning as operators. Quotes inside are doubled: a"b becomes "a""b".
    phrase.replace(u'"', QStringLiteral("\"\""));
    // The same order as bm25's for one phrase, without its second pass over the index.
    if (phraseRanked)
      return connection.select(
          "SELECT m.id,m.task_id,m.kind,m.title,m.content,m.updated FROM memory_search f JOIN memories m ON "
          "m.id=f.id "
          "WHERE memory_search MATCH ? AND rank MATCH 'phrase_rank()' ORDER BY rank LIMIT ?",
          {u'"' + phrase + u'"', qint64(searchLimit)});
    return connection.select(
        "SELECT m.id,m.task_id,m.kind,m.title,m.content,m.updated FROM memory_search f JOIN memories m ON "
        "m.id=f.id "
        "WHERE memory_search MATCH ? ORDER BY rank LIMIT ?",
        {u'"' + phrase + u'"', qint64(searchLimit)});
  }
  QString pattern = trimmed;
  // Makes the wildcards of LIKE literal. The backslash has to come first, or the ones added for %
  // and _ would be doubled in turn: 5% becomes 5\% and, once wrapped, %5\%%.
  pattern.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'%', QStringLiteral("\\%"))
      .replace(u'_', QStringLiteral("\\_"));
  pattern = u'%' + pattern + u'%';
  return connection.select(
      "SELECT id,task_id,kind,title,content,updated FROM memories WHERE title LIKE ? ESCAPE '\\' OR content "
      "LIKE ? "
      "ESCAPE '\\' ORDER BY updated DESC LIMIT ?",
      {pattern, pattern, qint64(searchLimit)});
}

void DynamicTemplateStore::deleteMemory(const QString& id) {
  sqlite::Connection& connection = live();
  sqlite::Transaction transaction(connection);
  connection.exec("DELETE FROM memory_search WHERE id=?", {id});
  workIds->remove(id);
  connection.exec("DELETE FROM memories WHERE id=?", {id});
  transaction.commit();
}

// An unknown id does not fail; the export then carries a null task.
QString DynamicTemplateStore::exportTask(const QString& id) {
  const std::optional<Json> found = task(id);
  Json exported = Json::object();
  exported["task"] = found ? *found : Json(nullptr);
  exported["messages"] = messages(id);
  return QString::fromStdString(exported.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Brings the stored task in line with what was sent to the website, then adds a message and,
// unless it was a draft, a searchable memory. A task that no longer exists is left alone without
// an error.
void DynamicTemplateStore::markSubmitted(const QString& taskId, qint64 postId, const Json& snapshot,
                                         const QString& status) {
  sqlite::Connection& connection = live();
  std::optional<Json> found = task(taskId);
  if (!found) return;
  Json& record = *found;
  record["editor_snapshot"] = snapshot;
  // Works on a copy of the existing fields, so those the snapshot does not supply keep their
  // values.
  Json fields = api::object(api::member(record, "fields"));
  fields["title"] = utf8(qtext(api::member(snapshot, "title")));
  fields["body_html"] = utf8(qtext(api::member(snapshot, "content")));
  fields["full_body"] = true;
  fields["cover"] = utf8(qtext(api::member(snapshot, "thumb")));
  fields["tags"] = utf8(qtext(api::member(snapshot, "tag_text")));
  record["fields"] = fields;
  const Json& categories = api::member(snapshot, "category_ids");
  record["category_ids"] = categories.is_null() ? Json::array() : categories;
  record["version"] = utf8(qtext(api::member(snapshot, "version")));
  record["baseline"] = utf8(qtext(api::member(snapshot, "baseline")));
  const bool draft = status == u"draft";
  record["status"] = utf8(draft ? QStringLiteral("website_draft") : status);
  // The desired status is limited to draft, publish, future and pending: a status such as
  // "private" is recorded as it is but gives "pending" here.
  const bool known = draft || status == u"publish" || status == u"future";
  record["desired_status"] = utf8(known ? status : QStringLiteral("pending"));
  QString schedule;
  // A schedule is kept for a future post alone, from the snapshot or else from the task's earlier
  // value; for other statuses it is cleared.
  if (status == u"future") {
    schedule = qtext(api::member(snapshot, "schedule"));
    if (schedule.isEmpty()) schedule = qtext(api::member(record, "schedule"));
  }
  record["schedule"] = utf8(schedule);
  record["post_id"] = postId;
  record["needs_latest"] = true;
  record["submitted_at"] = utf8(stamp());

  // Task, message and memory are committed together, so a failure in one of them leaves no
  // half-recorded submission.
  sqlite::Transaction transaction(connection);
  saveTask(record);
  addMessage(
      taskId, QStringLiteral("assistant"),
      draft ? QStringLiteral("已保存到官网草稿。")
            : QStringLiteral("已提交到官网，当前状态：") + dynamicStatusLabel(status) + QStringLiteral("。"));
  // One memory per task: submitting again replaces it. The task id goes with it so that deleteTask
  // finds and removes it.
  if (!draft)
    putMemoryRows(QStringLiteral("submission.") + taskId, dynamicMemorySummary(record, postId, status),
                  QStringLiteral("submission"), qtext(api::member(fields, "title")), taskId);
  transaction.commit();
}

namespace dynamic_templates {

// Records a submission through a store opened for this call, so the caller needs none. With
// OnDamage::fail a damaged file is reported and stays where it is, instead of the record going
// into a new, empty database.
QCoro::Task<> recordSubmit(qint64 owner, QString baseDirectory, QString taskId, qint64 postId, Json snapshot,
                           QString status) {
  std::unique_ptr<DynamicTemplateStore> store =
      co_await DynamicTemplateStore::open(owner, baseDirectory, DynamicTemplateStore::OnDamage::fail);
  store->markSubmitted(taskId, postId, snapshot, status);
  store->close();
}

}  // namespace dynamic_templates
