/*
 * Folds history pages and live frames into one id-ordered map, and settles the user's pending send
 * when its echo arrives among them. The mentions follow the draft text: one counts only while its
 * mark can be found there.
 */
#include "core/chat/chat_room.h"

#include "base/iso_time.h"
#include "core/chat/chat_records.h"

bool ChatRoom::merge(const Json& page, const QString& channel, qint64 me, const QDateTime& now) {
  bool echoed = false;
  const Json& list = api::member(page, "messages");
  if (list.is_array()) {
    for (const Json& message : list) {
      if (!message.is_object() || !chat::inChannel(message, channel)) continue;
      messages[chat::messageId(message)] = message;
      if (!pending || me <= 0) continue;
      if (api::number(api::member(api::member(message, "sender"), "id")) != me) continue;
      // The same account may be writing from elsewhere, so the sender alone does not prove an
      // echo; the client_id has to match the pending frame too.
      if (api::text(api::member(message, "client_id")) != api::text(api::member(*pending, "client_id")))
        continue;
      // A draft edited since the send stays, with its mentions.
      if (draft.trimmed() == api::text(api::member(*pending, "text"))) {
        draft.clear();
        mentions.clear();
      }
      // Picture and reply are cleared only if they are still the ones that were sent; one chosen
      // since then stays for the next message.
      if (image && api::member(*image, "id") == api::member(*pending, "image_id")) image.reset();
      if (reply && api::member(*reply, "id") == api::member(*pending, "reply_to_id")) reply.reset();
      pending.reset();
      sending = false;
      echoed = true;
    }
  }
  const Json& older = api::member(page, "has_older");
  // Without the key the flag keeps its value; a value that is not a boolean turns it off.
  if (page.is_object() && page.contains("has_older")) hasOlder = older.is_boolean() && older.get<bool>();
  while (int(messages.size()) > keep) messages.erase(messages.begin());
  const QDateTime oldest = now.addSecs(-maxAgeSeconds);
  for (auto it = messages.begin(); it != messages.end();) {
    const auto time = iso_time::parse(api::text(api::member(it->second, "created_at")));
    // A message whose time can't be parsed is kept.
    if (time && *time < oldest) {
      it = messages.erase(it);
    } else {
      ++it;
    }
  }
  return echoed;
}

QList<qint64> ChatRoom::liveMentions() const {
  QList<qint64> ids;
  for (const auto& [id, text] : mentions)
    if (draft.contains(chat::mentionMark(id))) ids.append(id);
  return ids;
}

void ChatRoom::pruneMentions() {
  mentions.removeIf([this](const QPair<qint64, QString>& entry) {
    return !draft.contains(chat::mentionMark(entry.first));
  });
}
