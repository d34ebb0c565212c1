#pragma once
// Submits of a task's post that the template database could not record (read-only, locked, full,
// damaged): the post exists on the site, so its id is kept in the settings under
// "pendingTemplateSubmits", per account and task, until the templates page records it in the
// task. Without it the task would look unsubmitted and a second hand-off would create a second
// post.
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <optional>

#include "base/json.h"
#include "core/state/preferences.h"

class DynamicTemplateStore;

struct PendingSubmit {
  QString taskId;
  qint64 postId = 0;
  Json snapshot;  // the editor's record, its "content" the submitted body
  QString status;
};

class PendingSubmits {
 public:
  static constexpr int cap = 50;  // per account; the oldest goes first

  explicit PendingSubmits(Preferences& preferences);

  QList<PendingSubmit> of(qint64 owner) const;
  std::optional<PendingSubmit> find(qint64 owner, const QString& taskId) const;
  // Keeps the submit (a newer one of the same task replaces it) in memory until save().
  void keep(qint64 owner, const PendingSubmit& submit);
  void drop(qint64 owner, const QString& taskId);
  QCoro::Task<> save() { return section.save(); }

 private:
  AccountSection section;
};

namespace dynamic_templates {

// Records in `store` the kept submits of `owner` (only that of `taskId` when given), oldest first;
// each one recorded leaves the list, which is then saved. The first that the store refuses stops
// the run with its failure; it and the rest stay kept.
QCoro::Task<> settlePending(DynamicTemplateStore& store, PendingSubmits& pending, qint64 owner,
                            std::optional<QString> taskId = std::nullopt);

}  // namespace dynamic_templates
