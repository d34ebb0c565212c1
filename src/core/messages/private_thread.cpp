/*
 * Loads and sends the messages of one conversation through two coroutines that share the kept
 * messages, the error text and the validity check. Each has its own busy flag, so a load and a
 * send may overlap but two of a kind may not. After an await the code tests `self` before touching
 * a member, since the object may be gone, and then valid() before using the result. A confirmed
 * send stores its message and starts a refresh.
 */
#include "core/messages/private_thread.h"

#include "base/code_points.h"
#include "core/chat/chat_records.h"
#include "core/diagnostics/zone.h"
#include "core/messages/private_records.h"
#include "core/net/api.h"
#include "core/net/service_api.h"
#include "core/state/session.h"

PrivateThread::PrivateThread(Session& session, qint64 peerId, std::function<bool()> front, QObject* parent)
    : QObject(parent), state(session), peer(peerId), inFront(std::move(front)) {}

// An unset `inFront` counts as being in front.
bool PrivateThread::valid(qint64 owner) const { return (!inFront || inFront()) && state.uid() == owner; }

void PrivateThread::store(const Json& message) {
  // Keyed by message id, so a message that arrives through both a send and a refresh replaces
  // itself instead of appearing twice.
  if (message.is_object()) kept[chat::messageId(message)] = message;
}

// The map is ordered by id, so the lowest ids go first: with 320 kept, the 20 lowest are dropped.
void PrivateThread::trim() {
  while (int(kept.size()) > keep) kept.erase(kept.begin());
}

QCoro::Task<> PrivateThread::load(bool first, bool older) {
  if (isLoading || !state.verified()) co_return;
  QPointer<PrivateThread> self(this);
  isLoading = true;
  Q_EMIT changed();
  const qint64 owner = state.uid();
  try {
    if (first) {
      auto checking = state.service().request(private_messages::peerPath(peer), state.token());
      const Json answer = co_await std::move(checking);
      if (!self) co_return;
      if (!valid(owner)) {
        // The flag is cleared even though the result is dropped, or every later load would return
        // at the top.
        isLoading = false;
        co_return;
      }
      const Json& available = api::member(answer, "available");
      isAvailable = available.is_boolean() && available.get<bool>();
      peerProfile = api::object(api::member(answer, "user"));
      // A peer who opened their inbox since the last check is no longer refused.
      if (isAvailable) errorText.clear();
      if (!isAvailable) {
        // The thread is not read for such a peer, and send() refuses while isAvailable is false.
        isFirstLoad = false;
        errorText = QStringLiteral("这位作者尚未开通岚帆私信，暂时无法收信。");
        isLoading = false;
        Q_EMIT changed();
        co_return;
      }
    }
    for (int requests = 1;; ++requests) {
      QString suffix;
      // With ids 40 to 90 kept, an older load asks "&before=40". A refresh asks after the cursor,
      // and a first load adds nothing, which gives the newest page.
      if (older && !kept.empty()) {
        suffix = QStringLiteral("&before=") + QString::number(kept.begin()->first);
      } else if (!first) {
        suffix = QStringLiteral("&after=") + QString::number(serviceCursor);
      }
      auto reading = state.service().request(private_messages::threadPath(peer, suffix), state.token());
      const Json page = co_await std::move(reading);
      if (!self) co_return;
      if (!valid(owner)) {
        isLoading = false;
        co_return;
      }
      peerProfile = api::object(api::member(page, "peer"));
      for (const Json& message : api::rows(api::member(page, "messages"))) store(message);
      // The cursor only grows, and older pages leave it alone, so the next refresh continues from
      // the newest point reached.
      if (!older) serviceCursor = std::max(serviceCursor, api::number(api::member(page, "cursor")));
      // A refresh page lies above the kept messages, so it leaves the flag for older ones
      // unchanged.
      if (first || older) {
        const Json& more = api::member(page, "has_older");
        older_ = more.is_boolean() && more.get<bool>();
      }
      trim();
      const Json& newer = api::member(page, "has_more");
      const bool refresh = !first && !older;
      // Only a refresh loops, each round starting from the cursor the last one moved. After ten
      // pages the rest waits for the next refresh.
      if (!(refresh && newer.is_boolean() && newer.get<bool>() && requests < maxRefreshRequests)) break;
    }
    // The mark moves only for messages to the user; own messages never move it.
    qint64 newest = 0;
    for (const auto& [id, message] : kept)
      if (api::number(api::member(message, "recipient_id")) == owner) newest = std::max(newest, id);
    // If 7 is the newest message to the user and 9 is their own, 7 is sent. The mark moves only
    // after the service answers, so a failed request is repeated by a later load.
    if (newest > readMark && valid(owner)) {
      Json body = Json::object();
      body["peer_id"] = peer;
      body["last_id"] = newest;
      auto marking = state.service().request(private_messages::readPath, state.token(), std::move(body));
      co_await std::move(marking);
      if (!self) co_return;
      readMark = std::max(readMark, newest);
    }
    if (valid(owner)) {
      isFirstLoad = false;
      errorText.clear();
      isLoading = false;
      Q_EMIT changed();
      Q_EMIT loaded(older);
      co_return;
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!self) co_return;
    if (valid(owner)) {
      try {
        std::rethrow_exception(failure);
      } catch (const ApiFailure& refused) {
        if (refused.code() == 401) state.expireIdentity();
      } catch (...) {
      }
    }
    // Checked again because expireIdentity() may have run in between.
    if (self && valid(owner)) {
      errorText = api::failureText(failure);
      isFirstLoad = false;
      isLoading = false;
      Q_EMIT changed();
      co_return;
    }
  }
  if (!self) co_return;
  // Reached when the page or account no longer matches: the result is dropped but the flag is
  // released.
  isLoading = false;
  Q_EMIT changed();
}

QCoro::Task<> PrivateThread::send(bool composing) {
  if (isSending || !isAvailable || !state.verified()) co_return;
  const QString text = composer.trimmed();
  // A pending body may be sent again even when the composer is empty.
  if (composing || (!pending && text.isEmpty() && !attachedImage)) co_return;
  // Counts code points, not UTF-16 units, so an emoji outside the basic plane counts as one where
  // size() would give two. Exactly 500 still passes.
  if (code_points::count(text) > maxTextPoints) {
    if (message) message(QStringLiteral("每条私信最多500字"));
    co_return;
  }
  // An existing pending body is left as it is, so later edits in the composer do not enter the
  // retry.
  if (!pending) {
    Json body = Json::object();
    body["peer_id"] = peer;
    body["text"] = text.toStdString();
    body["client_id"] = api::nonce().toStdString();
    body["image_id"] = attachedImage ? api::member(*attachedImage, "id") : Json();
    pending = std::move(body);
  }
  QPointer<PrivateThread> self(this);
  const qint64 owner = state.uid();
  // Copied because `pending` is public and may change during the await, while the comparisons
  // below need the body that was sent.
  const Json body = *pending;
  isSending = true;
  Q_EMIT changed();
  try {
    auto posting = state.service().request(private_messages::messagesPath, state.token(), body);
    const Json answer = co_await std::move(posting);
    if (!self) co_return;
    if (!valid(owner)) {
      // `pending` is kept here, so the same body can be repeated later.
      isSending = false;
      Q_EMIT changed();
      co_return;
    }
    store(api::member(answer, "message"));
    // Clears only text that is still what was sent: after sending "hi", a composer now reading "hi
    // there" keeps its text. The picture below follows the same rule by id.
    if (composer.trimmed() == api::text(api::member(body, "text"))) {
      composer.clear();
      Q_EMIT composerCleared();
    }
    if (attachedImage && api::member(*attachedImage, "id") == api::member(body, "image_id"))
      attachedImage.reset();
    pending.reset();
    errorText.clear();
    isSending = false;
    Q_EMIT changed();
    Q_EMIT sent();
    // Not awaited, so send() ends without waiting for the refresh; if a load is already running,
    // this one returns at once.
    zone::detach(load());
    co_return;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!self) co_return;
    if (valid(owner)) {
      try {
        std::rethrow_exception(failure);
      } catch (const ApiFailure& refused) {
        if (refused.code() == 401) state.expireIdentity();
      } catch (...) {
      }
      // `pending` was not reset, so the next send() repeats the same body, as this text tells the
      // user.
      if (self) errorText = api::failureText(failure) + QStringLiteral(" · 可重试同一条消息");
    }
  }
  if (!self) co_return;
  isSending = false;
  Q_EMIT changed();
}
