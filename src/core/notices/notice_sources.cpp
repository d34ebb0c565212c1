// The engine's polled sources and its two feeds: what each fetches, how answers become notices,
// and how each source's cursors move in the account's seen state.
#include <algorithm>

#include "base/failure.h"
#include "base/iso_time.h"
#include "core/checkin/checkin_receipts.h"
#include "core/diagnostics/zone.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_kinds.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/session.h"
#include "core/state/site_reads.h"

namespace {

// Bounds what the seen state remembers per source: the ids of one site action, or the conversation
// cursors under "dm". Past the cap the entries at the front go first.
constexpr int seenListCap = 200;
constexpr int seenCheckinCap = 30;
constexpr int chatPageSize = 30;
// With pages of 30, one cycle takes in up to 90 messages of a channel; what is left over is
// resumed in the next cycle through `batches`.
constexpr int chatPagesPerCycle = 3;

const Json& field(const Json& object, const char* name) { return api::member(object, name); }

// Order is kept because callers trim from the front, so position stands for age. Entries that are
// not strings and repeated ones are dropped, and anything but an array gives an empty list.
QStringList textList(const Json& values) {
  QStringList list;
  if (!values.is_array()) return list;
  for (const Json& value : values) {
    const QString text = api::text(value);
    if (value.is_string() && !list.contains(text)) list << text;
  }
  return list;
}

Json jsonList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& text : list) out.push_back(text.toStdString());
  return out;
}

}  // namespace

// ---- check-in ---------------------------------------------------------------------------------

QCoro::Task<Json> InAppNotices::fetchCheckin() {
  Json events = co_await receipts().sync();
  Json result = Json::object();
  result["events"] = std::move(events);
  co_return result;
}

void InAppNotices::applyCheckin(const Json& result, Json& seen) {
  const Json events = api::rows(field(result, "events"));
  // Walked backwards, so the first row is accepted last and a new key from it lands at the end of
  // the remembered list, where trimming reaches it last.
  for (auto it = events.rbegin(); it != events.rend(); ++it) acceptCheckin(*it);
  // acceptCheckin stored its list; keep it through this step's own write.
  seen["checkin"] = field(seenState(), "checkin").is_array() ? field(seenState(), "checkin") : Json::array();
}

// Takes one receipt, from the polled answer or directly, and writes the seen state itself. A value
// that is no receipt, an absent account or a switched-off kind returns before the key is
// remembered.
void InAppNotices::acceptCheckin(const Json& value) {
  const std::optional<Json> receipt = checkin_receipts::checkinReceipt(value, now());
  if (!receipt || state.uid() < 1 || !enabledAll() || !enabled(QStringLiteral("checkin"))) return;
  Json seen = seenState();
  QStringList known = textList(field(seen, "checkin"));
  const QString key = api::text(field(*receipt, "key"));
  const std::optional<QDateTime> time = iso_time::parse(api::text(field(*receipt, "time")));
  const QString today = checkin_receipts::dayKey(now());
  // The flag is true only for a key not remembered yet that is also today's day key. Repeated and
  // older receipts are still added, but with false.
  add(notice_texts::checkin(*receipt, time.value_or(now())), !known.contains(key) && key == today);
  if (!known.contains(key)) known << key;
  while (known.size() > seenCheckinCap) known.removeFirst();
  seen["checkin"] = jsonList(known);
  storeState(std::move(seen));
  notify();
}

// ---- site replies and likes -------------------------------------------------------------------

QCoro::Task<Json> InAppNotices::fetchSite(QString action) {
  Json params = Json::object();
  params["action"] = action.toStdString();
  params["page"] = 1;
  params["per_page"] = 30;
  params["include"] = "user,causer,subject";
  params["with[0]"] = "user";
  params["with[1]"] = "causer";
  params["with[2]"] = "subject";
  Json answer = co_await siteReads.get(QStringLiteral("user/notification"), std::move(params));
  co_return answer;
}

// Turns one page of an action's rows into notices and updates the ids remembered under that
// action. An action absent from `seen` is on its first run: its ids are recorded without notices,
// so the existing backlog does not arrive as news.
void InAppNotices::siteNotices(const Json& page, Json& seen, const QString& action) {
  const std::string name = action.toStdString();
  const bool firstRun = !seen.is_object() || !seen.contains(name);
  QStringList known = textList(field(seen, name.c_str()));
  const Json rows = api::rows(field(page, "data"));
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const Json& row = *it;
    const Json& idValue = field(row, "id");
    const QString id = idValue.is_null() ? QString() : api::text(idValue);
    // Without an id a row can be neither keyed nor remembered, and would count as new on each
    // poll.
    if (id.isEmpty()) continue;
    const QString key = action + QLatin1Char(':') + id;
    const bool unreadOnSite = field(row, "read_at").is_null();
    // Runs on the first run too, so a row already read on the site passes its read state on to the
    // local notices whatever the id list holds.
    if (!unreadOnSite) applyReads({key});
    if (!firstRun && !known.contains(id) && unreadOnSite)
      add(notice_texts::siteNotification(row, action, id, now()));
    // Remembered whether or not a notice was made, so a row that was already read when first met
    // makes none later.
    if (!known.contains(id)) known << id;
  }
  // The oldest ids sit at the front: with 205 known, the first 5 are removed.
  if (known.size() > seenListCap) known.remove(0, known.size() - seenListCap);
  seen[name] = jsonList(known);
}

// ---- private messages -------------------------------------------------------------------------

QCoro::Task<Json> InAppNotices::fetchConversations() {
  Json answer = co_await state.social(QStringLiteral("/dm/v1/conversations"));
  co_return answer;
}

// Compares each conversation with the cursor stored for its peer, the last message id handled, and
// brings the read state of kept notices up to date. As with site rows, a missing "dm" entry means
// the first run, which sets cursors and adds nothing.
void InAppNotices::applyConversations(const Json& result, Json& seen) {
  const bool firstRun = !seen.is_object() || !seen.contains("dm");
  Json cursors = api::object(field(seen, "dm"));
  const Json rows = api::rows(field(result, "conversations"));
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const Json peer = api::object(field(*it, "peer"));
    const Json last = api::object(field(*it, "last_message"));
    const qint64 lastId = api::number(field(last, "id"));
    const qint64 peerId = api::number(field(peer, "id"));
    const qint64 readThrough = api::number(field(*it, "read_through"));
    const qint64 unreadCount = api::number(field(*it, "unread"));
    for (AppNotice& notice : kept) {
      if (notice.kind != QLatin1String("dm") || notice.target != peerId) continue;
      // The message id is what follows the first three characters of the key.
      const qint64 messageId = notice.key.mid(3).toLongLong();
      // A notice stays unread only while the conversation has unread messages and its own message
      // lies beyond the read mark. With 2 unread and read_through 40, the notice for message 38
      // becomes read and the one for 41 stays.
      if (unreadCount != 0 && messageId > readThrough) continue;
      notice.read = true;
    }
    if (bannerNotice && bannerNotice->kind == QLatin1String("dm")) {
      for (const AppNotice& notice : kept)
        if (notice.key == bannerNotice->key && notice.read) bannerNotice.reset();
    }
    const std::string peerKey = std::to_string(peerId);
    const qint64 cursor = api::number(field(cursors, peerKey.c_str()));
    // A notice needs a message past the cursor, something unread, and a sender other than this
    // account. Only the last message is looked at, so several new ones in a conversation give one
    // notice per poll.
    if (!firstRun && cursor < lastId && unreadCount > 0 &&
        api::number(field(last, "sender_id")) != state.uid())
      add(notice_texts::privateMessage(peer, last, lastId, now()));
    // The cursor moves even when no notice was made, for instance after the account's own message,
    // so the same message is not weighed again. It never moves back.
    if (cursor < lastId) {
      cursors.erase(peerKey);
      cursors[peerKey] = lastId;  // moves to the end: advanced most recently
    }
  }
  while (cursors.size() > size_t(seenListCap)) cursors.erase(cursors.begin());
  seen["dm"] = std::move(cursors);
}

// ---- chat mentions ----------------------------------------------------------------------------

QCoro::Task<Json> InAppNotices::chatBatch(QString channel) {
  // The object may be destroyed or the account may change during a request; the pointer and the
  // guard are both checked after each page of the loop before anything more is touched.
  QPointer<InAppNotices> self(this);
  const Guard guard = capture();
  const std::string key = "chat:" + channel.toStdString();
  const Json seen = seenState();
  const QString base = QStringLiteral("/v1/channels/") + channel + QStringLiteral("/messages?limit=") +
                       QString::number(chatPageSize);
  // A channel with no cursor gets a single request for a page without bounds. Its result carries
  // no "_before", so applyChat takes it as complete and starts the cursor from the highest id in
  // it.
  if (!seen.is_object() || !seen.contains(key)) {
    Json first = co_await state.social(base);
    co_return first;
  }
  const qint64 cursor = api::number(field(seen, key.c_str()));
  qint64 before = 0;
  qint64 newest = cursor;
  const auto open = batches.constFind(QString::fromStdString(key));
  // An unfinished batch is resumed only if it started from the present cursor. If acceptChat has
  // moved the cursor since, the saved position no longer fits and the walk starts afresh from the
  // newest page.
  if (open != batches.constEnd() && open->after == cursor) {
    before = open->before;
    newest = open->newest;
  }
  Json collected = Json::array();
  bool more = false;
  for (int page = 0; page < chatPagesPerCycle; ++page) {
    QString path = base + QStringLiteral("&after=") + QString::number(cursor);
    if (before >= 1) path += QStringLiteral("&before=") + QString::number(before);
    const Json reply = co_await self->state.social(path);
    if (!self || !self->valid(guard)) throw ApiFailure(409, QStringLiteral("提醒任务已失效"));
    const Json messages = api::rows(field(reply, "messages"));
    // 0 means that no message of this page has been seen yet; the first id replaces it.
    qint64 lowest = 0;
    for (const Json& message : messages) {
      const qint64 id = api::number(field(message, "id"));
      newest = std::max(newest, id);
      lowest = lowest == 0 ? id : std::min(lowest, id);
      collected.push_back(message);
    }
    // An empty page ends the walk even when the service reports older messages, since it offers no
    // lowest id to continue from.
    more = field(reply, "has_older") == Json(true) && !messages.empty();
    if (!more) break;
    // The next request goes below this page while the lower bound stays. With cursor 100,
    // consecutive ids up to 250 and the newest page first, three pages reach down to 161, and the
    // next cycle continues before 161.
    before = lowest;
  }
  Json result = Json::object();
  result["messages"] = std::move(collected);
  result["_after"] = cursor;
  result["_newest"] = newest;
  // Present only when the page limit cut the walk short; applyChat tells a finished batch from an
  // open one by it.
  if (more) result["_before"] = before;
  co_return result;
}

// Makes notices from what chatBatch fetched, then either closes the batch by moving the stored
// cursor or saves its position. The stored cursor must stay put while a batch is open, or the
// older messages still to come would count as seen.
void InAppNotices::applyChat(const Json& result, Json& seen, const QString& channel) {
  const QString name = QStringLiteral("chat:") + channel;
  const std::string key = name.toStdString();
  const bool firstRun = !seen.is_object() || !seen.contains(key);
  qint64 cursor = api::number(field(seen, key.c_str()));
  Json messages = api::rows(field(result, "messages"));
  // The walk below raises a running cursor, so ids must ascend: in descending order the first
  // message would hide all the others. An id that occurs twice passes the test once.
  std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
    return api::number(field(a, "id")) < api::number(field(b, "id"));
  });
  for (const Json& message : messages) {
    const qint64 id = api::number(field(message, "id"));
    if (!firstRun && id > cursor) chatNotice(message, channel);
    cursor = std::max(cursor, id);
  }
  if (api::number(field(result, "_before")) < 1) {
    batches.remove(name);
    // "_newest" carries the highest id over from earlier cycles. If the last part holds only 101
    // to 160 but the batch began at 250, the cursor goes to 250 and not to 160.
    seen[key] = std::max(cursor, api::number(field(result, "_newest")));
  } else {
    batches.insert(
        name, ChatBatchCursor{api::number(field(result, "_after")), api::number(field(result, "_before")),
                              api::number(field(result, "_newest"))});
  }
}

// Only a message by someone else that mentions this account or replies to it makes a notice. One
// that does both is passed on as a mention.
void InAppNotices::chatNotice(const Json& message, const QString& channel) {
  const Json& sender = field(message, "sender");
  const qint64 me = state.uid();
  if (api::number(field(sender, "id")) == me) return;
  bool mentioned = false;
  for (const Json& entry : api::rows(field(message, "mentions")))
    if (api::number(field(entry, "id")) == me) mentioned = true;
  const bool repliedTo = api::number(field(field(field(message, "reply_to"), "sender"), "id")) == me;
  if (!mentioned && !repliedTo) return;
  add(notice_texts::chatMention(message, channel, mentioned, now()));
}

void InAppNotices::acceptChat(const Json& message, const QString& channel) {
  if (!canPoll() || !enabledAll() || !enabled(QStringLiteral("chatMention")) || !state.verified()) return;
  const std::string key = "chat:" + channel.toStdString();
  Json seen = seenState();
  const qint64 id = api::number(field(message, "id"));
  // An id at or below the cursor was handled already, by a poll or an earlier call.
  if (api::number(field(seen, key.c_str())) >= id) return;
  // The cursor advances for messages without a notice as well, so a later poll starts after this
  // one and does not report it twice.
  seen[key] = id;
  storeState(std::move(seen));
  chatNotice(message, channel);
  notify();
  // Saving is started and not awaited, since this function is no coroutine.
  zone::detach(settings.persist());
}
