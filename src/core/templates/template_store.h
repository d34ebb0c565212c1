#pragma once
// The per-account SQLite database of the dynamic templates: every saved version of every
// template, the submission tasks with their chat messages, and the searchable memories with
// their full-text index. Open does its work on a worker; every other operation runs synchronously
// on the event loop, and every read goes to the database (nothing is cached).
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/templates/dynamic_template.h"

namespace sqlite {
class Connection;
}
class WorkIdIndex;

class DynamicTemplateStore {
 public:
  // What open does with a file that is not a sound database.
  enum class OnDamage {
    setAside,  // rename it beside itself, start a new database and say so in recoveryNotice()
    fail,      // raise the DatabaseError and leave the file alone
  };
  // Creates "<base>/dynamic-templates" and opens "account-<uid>.sqlite" in it after an integrity
  // check; the base is the application support directory when none is given. ApiFailure 400
  // "需要已登录账号" for uid < 1.
  static QCoro::Task<std::unique_ptr<DynamicTemplateStore>> open(qint64 uid, QString baseDirectory = {},
                                                                 OnDamage onDamage = OnDamage::setAside);
  static QString databasePath(qint64 uid, const QString& baseDirectory);

  // Applies the connection settings, the schema, the starters and the user version.
  DynamicTemplateStore(qint64 owner, std::unique_ptr<sqlite::Connection> connection);
  ~DynamicTemplateStore();

  // Closes the connection once; every later operation fails with 499 "模板库已关闭".
  void close();
  bool closed() const { return isClosed; }
  qint64 owner() const { return ownerUid; }
  // Set when open found the file damaged: what happened and where the old file is now.
  const QString& recoveryNotice() const { return notice; }

  // The latest version of every template, most recently saved first. A stored version that no
  // longer validates is left out and reported to the skip recorder.
  QList<DynamicTemplate> templates();
  DynamicTemplate saveTemplate(const Json& map);
  void deleteTemplate(const QString& id);

  Json tasks();  // every task, most recently updated first
  // One short row per task, most recently updated first: "id", "title", "status", "template_id",
  // "template_name", "created_at", "updated_at" (texts). Lists read these, never the bodies.
  Json taskSummaries();
  std::optional<Json> task(const QString& id);
  void saveTask(Json& task);  // sets the map's "updated_at"
  void deleteTask(const QString& id);

  void addMessage(const QString& taskId, const QString& role, const QString& content);
  Json messages(const QString& taskId);

  void putMemory(const QString& id, const QString& content, const QString& kind, const QString& title,
                 const std::optional<QString>& taskId = std::nullopt);
  Json search(const QString& query);  // at most 20 DynamicMemory rows
  void deleteMemory(const QString& id);

  QString exportTask(const QString& id);
  void markSubmitted(const QString& taskId, qint64 postId, const Json& snapshot, const QString& status);

  // Where a skipped template is reported (the diagnostics store unless replaced).
  void setSkipRecorder(std::function<void(std::exception_ptr)> recorder) { skipped = std::move(recorder); }

 private:
  // Open's work, on the worker: the folder, the checked store, a damaged file set aside.
  static std::unique_ptr<DynamicTemplateStore> openNow(qint64 uid, const QString& path, OnDamage onDamage);
  sqlite::Connection& live();
  // Now in UTC with milliseconds, later than every time this store wrote before, so that texts
  // ordered newest first are the writes in order.
  QString stamp();
  void putMemoryRows(const QString& id, const QString& content, const QString& kind, const QString& title,
                     const std::optional<QString>& taskId);

  qint64 ownerUid;
  std::unique_ptr<sqlite::Connection> db;
  std::unique_ptr<WorkIdIndex> workIds;  // the memories' work ids, for the phrase searches of one
  bool phraseRanked = false;             // the phrase searches rank with phrase_rank
  bool isClosed = false;
  QString notice;
  QDateTime lastStamp;
  std::function<void(std::exception_ptr)> skipped;
};

namespace dynamic_templates {

// The post editor's record of a successful submit of a task's post: opens the owner's store
// (a damaged file is left for the templates page to set aside), marks the task submitted and
// closes it. Its failures reach the caller, who keeps the submit (PendingSubmits) and tells the
// user: a lost mark would let a second hand-off create a duplicate post.
QCoro::Task<> recordSubmit(qint64 owner, QString baseDirectory, QString taskId, qint64 postId, Json snapshot,
                           QString status);

}  // namespace dynamic_templates
