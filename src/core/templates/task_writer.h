#pragma once
// Task saves while the user types: every change hands the task here, and the newest copy of each
// task is written once per turn of the event loop instead of once per keystroke.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

#include "base/json.h"

class DynamicTemplateStore;

class TaskWriter : public QObject {
  Q_OBJECT
 public:
  // `failed` hears of a write that did not succeed (the page shows it); the task stays pending
  // no longer, the next change writes it again.
  TaskWriter(DynamicTemplateStore& store, std::function<void(std::exception_ptr)> failed,
             QObject* parent = nullptr);
  ~TaskWriter() override;  // writes what is still pending while the store is open

  // Keeps `task` as the newest copy of its id and asks for a write at the end of this turn.
  void save(const Json& task);
  // Writes every pending task now.
  void flush();
  bool pending() const { return !waiting.isEmpty(); }

 Q_SIGNALS:
  // After a task was written, with its stored "updated_at".
  void written(const QString& id, const QString& updatedAt);

 private:
  DynamicTemplateStore& store;
  std::function<void(std::exception_ptr)> failed;
  QHash<QString, Json> waiting;
  QStringList order;  // first-change order of the waiting ids
  bool scheduled = false;
};
