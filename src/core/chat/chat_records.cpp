/*
 * Stateless readers of single chat records and builders of the texts and addresses a room needs.
 * The readers test the JSON type before they convert, so an id or a channel of another type gives
 * 0 or false. mentionText() puts the mark from mentionMark() into the draft, and ChatRoom later
 * looks for that same mark, so the two have to keep one format.
 */
#include "core/chat/chat_records.h"

#include <QHostAddress>
#include <QUrl>

#include "base/failure.h"

namespace chat {

QString channelWord(const QString& channel) {
  return channel == QLatin1String("1") ? QStringLiteral("一") : QStringLiteral("二");
}

qint64 messageId(const Json& message) {
  const Json& id = api::member(message, "id");
  // The forms are tried in turn: an integer as it is, a float cut toward zero (12.9 gives 12), a
  // text after trimming. " 42 " gives 42, while "42a" fails as a whole and gives 0.
  if (id.is_number_integer()) return id.get<qint64>();
  if (id.is_number_float()) return qint64(id.get<double>());
  if (!id.is_string()) return 0;
  const QString text = QString::fromStdString(id.get<std::string>()).trimmed();
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  return ok ? value : 0;
}

bool inChannel(const Json& record, const QString& channel) {
  const Json& value = api::member(record, "channel");
  return value.is_string() && QString::fromStdString(value.get<std::string>()) == channel;
}

bool mentions(const Json& message, qint64 uid) {
  if (uid <= 0) return false;
  const Json& list = api::member(message, "mentions");
  if (!list.is_array()) return false;
  for (const Json& entry : list)
    if (api::number(api::member(entry, "id")) == uid) return true;
  return false;
}

bool repliesTo(const Json& message, qint64 uid) {
  if (uid <= 0) return false;
  return api::number(api::member(api::member(api::member(message, "reply_to"), "sender"), "id")) == uid;
}

QString newestPath(const QString& channel) {
  return QStringLiteral("/v1/channels/") + channel + QStringLiteral("/messages?limit=30");
}

QString olderPath(const QString& channel, qint64 before, int limit) {
  return QStringLiteral("/v1/channels/%1/messages?before=%2&limit=%3").arg(channel).arg(before).arg(limit);
}

QString mentionText(const QString& nickname, qint64 id) {
  return QStringLiteral("@") + nickname + mentionMark(id) + QLatin1Char(' ');
}

QString mentionMark(qint64 id) { return QStringLiteral("(UID:%1)").arg(id); }

QString socketAddress(const QString& socketOrigin, const QString& channel) {
  const QString address = socketOrigin + QStringLiteral("/ws?channel=") + channel;
  // The parsed form serves only the check; the caller gets the text exactly as it was joined.
  const QUrl url(address);
  if (url.scheme() == QLatin1String("wss")) return address;
  const QString host = url.host();
  const QHostAddress ip(host);
  // A host name makes a null QHostAddress, so "localhost" has to be compared as text.
  const bool loopback = host == QLatin1String("localhost") || (!ip.isNull() && ip.isLoopback());
  if (url.scheme() == QLatin1String("ws") && loopback) return address;
  throw ApiFailure(400, insecureSocketText);
}

}  // namespace chat
