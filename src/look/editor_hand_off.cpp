/*
 * Awaits the stored opener, so its failures reach the caller; without one, open completes having
 * done nothing.
 */
#include "look/editor_hand_off.h"

EditorHandOff::EditorHandOff(Open open, QObject* parent) : QObject(parent), opener(std::move(open)) {}

QCoro::Task<> EditorHandOff::open(QString taskId, Json draft, qint64 postId) {
  if (!opener) co_return;
  co_await opener(std::move(taskId), std::move(draft), postId);
}
