/*
 * Turns a burst of task saves into one write per task: save() replaces the waiting copy and queues
 * a single flush(), which writes the batch in first-change order and reports through `written` or
 * `failed`.
 */
#include "core/templates/task_writer.h"

#include <QMetaObject>

#include "core/templates/template_store.h"

TaskWriter::TaskWriter(DynamicTemplateStore& store, std::function<void(std::exception_ptr)> failed,
                       QObject* parent)
    : QObject(parent), store(store), failed(std::move(failed)) {}

TaskWriter::~TaskWriter() {
  if (!store.closed()) flush();
}

void TaskWriter::save(const Json& task) {
  const QString id = api::text(api::member(task, "id"));
  if (!waiting.contains(id)) order.append(id);
  waiting.insert(id, task);
  if (scheduled) return;
  scheduled = true;
  QMetaObject::invokeMethod(this, &TaskWriter::flush, Qt::QueuedConnection);
}

void TaskWriter::flush() {
  scheduled = false;
  // Both containers are emptied before the first write, so a save() made by a listener starts a
  // new batch.
  const QStringList ids = std::exchange(order, {});
  QHash<QString, Json> tasks = std::exchange(waiting, {});
  for (const QString& id : ids) {
    Json task = std::move(tasks[id]);
    try {
      store.saveTask(task);
      Q_EMIT written(id, api::text(api::member(task, "updated_at")));
    } catch (...) {
      if (failed) failed(std::current_exception());
    }
  }
}
