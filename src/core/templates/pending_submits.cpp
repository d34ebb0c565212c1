/*
 * Keeps submits awaiting their task record as one JSON object per account, keyed by task id, in a
 * section of the preferences. Changes are made on a copy of that object and written back whole,
 * with save() as a separate later step. settlePending offers each kept submit to the template
 * store and drops the ones it accepted.
 */
#include "core/templates/pending_submits.h"

#include <exception>

#include "core/net/api.h"
#include "core/templates/template_store.h"

PendingSubmits::PendingSubmits(Preferences& preferences) : section(preferences, "pendingTemplateSubmits") {}

QList<PendingSubmit> PendingSubmits::of(qint64 owner) const {
  QList<PendingSubmit> list;
  const Json record = section.record(owner);
  for (auto it = record.begin(); it != record.end(); ++it) {
    const Json& entry = it.value();
    const qint64 post = api::number(api::member(entry, "post_id"));
    // An entry that isn't an object or has no positive post id is passed over, so a malformed one
    // doesn't hide the rest.
    if (!entry.is_object() || post < 1) continue;
    list.append({QString::fromStdString(it.key()), post, api::object(api::member(entry, "snapshot")),
                 api::text(api::member(entry, "status"))});
  }
  return list;
}

std::optional<PendingSubmit> PendingSubmits::find(qint64 owner, const QString& taskId) const {
  for (const PendingSubmit& submit : of(owner))
    if (submit.taskId == taskId) return submit;
  return std::nullopt;
}

void PendingSubmits::keep(qint64 owner, const PendingSubmit& submit) {
  Json record = section.record(owner);
  const std::string key = submit.taskId.toStdString();
  // Removed before the cap is checked: replacing a task's entry in a full record of 50 leaves 49,
  // so no other task is pushed out.
  record.erase(key);
  while (record.size() >= std::size_t(cap)) record.erase(record.begin());
  Json entry = Json::object();
  entry["post_id"] = submit.postId;
  entry["status"] = submit.status.toStdString();
  entry["snapshot"] = submit.snapshot;
  record[key] = std::move(entry);
  section.write(owner, std::move(record));
}

void PendingSubmits::drop(qint64 owner, const QString& taskId) {
  Json record = section.record(owner);
  if (record.erase(taskId.toStdString()) == 0) return;
  section.write(owner, std::move(record));
}

namespace dynamic_templates {

QCoro::Task<> settlePending(DynamicTemplateStore& store, PendingSubmits& pending, qint64 owner,
                            std::optional<QString> taskId) {
  std::exception_ptr refused;
  bool changed = false;
  for (const PendingSubmit& submit : pending.of(owner)) {
    if (taskId && submit.taskId != *taskId) continue;
    try {
      store.markSubmitted(submit.taskId, submit.postId, submit.snapshot, submit.status);
    } catch (...) {
      // Held until after the save, so that the drops already made are kept; co_await isn't allowed
      // inside a catch handler.
      refused = std::current_exception();
      break;
    }
    pending.drop(owner, submit.taskId);
    changed = true;
  }
  if (changed) co_await pending.save();
  if (refused) std::rethrow_exception(refused);
}

}  // namespace dynamic_templates
