/*
 * Builds the endpoint paths and holds unsent drafts in two static hashes under one key. keep()
 * writes both, restore() prefers the full buffer and falls back to the plain text, and
 * clearPrivateDrafts() must empty both or the fallback would bring old text back. The hashes have
 * no lock, so calls must not overlap across threads.
 */
#include "core/messages/private_records.h"

namespace private_messages {

namespace {
// Process-wide, as the page type's own stores: the plain texts and the whole buffers.
QHash<QString, QString>& drafts() {
  static QHash<QString, QString> store;
  return store;
}
QHash<QString, Json>& buffers() {
  static QHash<QString, Json> store;
  return store;
}
}  // namespace

QString peerPath(qint64 peer) { return QStringLiteral("/dm/v1/peer?id=") + QString::number(peer); }

QString threadPath(qint64 peer, const QString& suffix) {
  return QStringLiteral("/dm/v1/messages?peer=") + QString::number(peer) + suffix;
}

QString conversationsPath(qint64 before) {
  return before >= 1 ? QStringLiteral("/dm/v1/conversations?before=") + QString::number(before)
                     : QStringLiteral("/dm/v1/conversations");
}

bool isUserId(const QString& search) {
  // The empty test comes first because front() needs a character. "0" and "012" fail, "120"
  // passes.
  if (search.isEmpty() || search.size() > 13 || search.front() == QLatin1Char('0')) return false;
  for (const QChar c : search)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

QString draftKey(qint64 uid, qint64 routeId) {
  return QString::number(uid) + QLatin1Char(':') + QString::number(routeId);
}

Buffer restore(const QString& key) {
  Buffer buffer;
  const Json entry = buffers().value(key, Json::object());
  const Json& text = api::member(entry, "text");
  // keep() writes an emptied text as "", not null, so it still wins over the plain draft.
  if (text.is_null()) {
    buffer.text = drafts().value(key);
  } else {
    buffer.text = api::text(text);
  }
  // keep() writes null for an absent picture or pending body; the object test turns that back into
  // an empty optional.
  if (const Json& image = api::member(entry, "image"); image.is_object()) buffer.image = image;
  if (const Json& pending = api::member(entry, "pending"); pending.is_object()) buffer.pending = pending;
  return buffer;
}

void keep(const QString& key, const Buffer& buffer) {
  drafts().insert(key, buffer.text);
  Json entry = Json::object();
  entry["text"] = buffer.text.toStdString();
  entry["image"] = buffer.image ? *buffer.image : Json();
  entry["pending"] = buffer.pending ? *buffer.pending : Json();
  buffers().insert(key, entry);
}

void clearPrivateDrafts() {
  drafts().clear();
  buffers().clear();
}

// Counts entries in both stores, so one kept conversation counts as 2.
int keptDrafts() { return int(drafts().size() + buffers().size()); }

}  // namespace private_messages
