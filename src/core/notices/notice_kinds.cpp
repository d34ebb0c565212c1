/*
 * Answers questions about switches and sources by scanning one static table, so a kind added there
 * also becomes a settable switch and a reason to poll its sources.
 */
#include "core/notices/notice_kinds.h"

namespace notice_kinds {

const QList<Kind>& table() {
  static const QList<Kind> kinds{
      {QStringLiteral("checkin"), {QStringLiteral("checkin")}, QStringLiteral("checkin:")},
      {QStringLiteral("dm"), {QStringLiteral("dm")}, QStringLiteral("dm:")},
      {QStringLiteral("chatMention"),
       {QStringLiteral("chat:1"), QStringLiteral("chat:2")},
       QStringLiteral("chat:")},
      {QStringLiteral("postReply"), {QStringLiteral("reply")}, QStringLiteral("reply:")},
      {QStringLiteral("commentReply"), {QStringLiteral("reply")}, QStringLiteral("reply:")},
      {QStringLiteral("like"), {QStringLiteral("vote")}, QStringLiteral("vote:")},
  };
  return kinds;
}

const QStringList& preferenceKeys() {
  static const QStringList keys = [] {
    QStringList list{QStringLiteral("enabled")};
    for (const Kind& kind : table()) list << kind.kind;
    list << QStringLiteral("preview") << QStringLiteral("system");
    return list;
  }();
  return keys;
}

bool isPreferenceKey(const QString& key) { return preferenceKeys().contains(key); }

// "chatMention" gives "chat:1" and "chat:2"; a key that is no kind, such as "system", comes back
// as its own single entry.
QStringList sourcesFor(const QString& key) {
  for (const Kind& kind : table())
    if (kind.kind == key) return kind.sources;
  return {key};
}

// One source can serve several kinds: with "postReply" off and "commentReply" on, "reply" is still
// wanted. A source that no kind lists gives false.
bool sourceWanted(const Json& preferences, const QString& source) {
  for (const Kind& kind : table())
    if (kind.sources.contains(source) && isOn(preferences, kind.kind)) return true;
  return false;
}

bool isOn(const Json& preferences, const QString& key) {
  const Json& value = api::member(preferences, key.toUtf8().constData());
  if (key == QLatin1String("preview") || key == QLatin1String("system")) return value == Json(true);
  return value != Json(false);
}

}  // namespace notice_kinds
