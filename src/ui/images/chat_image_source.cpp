/*
 * Loads one chat picture again whenever its account state or id changes. Both setters go through
 * reload(), which empties the old result and detaches fetch(); that coroutine publishes bytes or
 * an error only while its request number is current.
 */
#include "ui/images/chat_image_source.h"

#include "core/diagnostics/zone.h"
#include "core/media/media.h"
#include "core/media/media_cache.h"
#include "core/net/api.h"

void ChatImageSource::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  Q_EMIT sourceChanged();
  reload();
}

void ChatImageSource::setImageId(const QString& value) {
  if (id == value) return;
  id = value;
  Q_EMIT sourceChanged();
  reload();
}

void ChatImageSource::reload() {
  // Raised even when nothing will be fetched, so clearing the id also makes a running fetch drop
  // its result.
  const int number = ++request;
  data.clear();
  error.clear();
  busy = state && !id.isEmpty();
  Q_EMIT loaded();
  if (busy) zone::detach(fetch(number, id));
}

QCoro::Task<> ChatImageSource::fetch(int number, QString wanted) {
  QPointer<ChatImageSource> self(this);
  QPointer<AppState> app = state;
  auto currentUser = [app]() -> qint64 { return app ? app->uid() : 0; };
  auto fetchBytes = [app](QString imageId) -> QCoro::Task<QByteArray> {
    if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
    return media::fetchChatImage(&app->service(), app->token(), std::move(imageId));
  };
  QByteArray bytes;
  QString failure;
  try {
    bytes = co_await MediaCache::get(currentUser, fetchBytes, wanted);
  } catch (...) {
    failure = api::failureText(std::current_exception());
  }
  // After id A changes to B, A's number is one behind, so its late bytes cannot replace B's.
  if (!self || self->request != number) co_return;
  data = bytes;
  // Empty bytes without an exception still count as a failure.
  error = failure.isEmpty() && bytes.isEmpty() ? QStringLiteral("图片无法显示") : failure;
  if (!bytes.isEmpty()) error.clear();
  busy = false;
  Q_EMIT loaded();
}
