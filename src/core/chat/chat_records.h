#pragma once
// The chat rooms' records as the service writes them, read leniently: message ids, mentions, the
// REST paths of a room's pages and the socket address. These are the pieces of the chat client
// that other subsystems read too (the notice engine fetches the same message pages for mentions):
// they depend on nothing but JSON, so any caller can use them without the controller.
#include <QString>
#include <QStringList>

#include "base/json.h"

namespace chat {

// The two rooms, in order.
inline const QStringList channels{QStringLiteral("1"), QStringLiteral("2")};
// "一" for room "1", "二" otherwise.
QString channelWord(const QString& channel);

// A message's "id": an integer, or a text of digits; anything else is 0.
qint64 messageId(const Json& message);
// The message's "channel" is exactly the room's text (a number 1 is not "1").
bool inChannel(const Json& record, const QString& channel);
// One of the message's "mentions" names `uid`, or its "reply_to" answers a message of `uid`.
bool mentions(const Json& message, qint64 uid);
bool repliesTo(const Json& message, qint64 uid);

// "/v1/channels/N/messages?limit=30": the newest page of a room.
QString newestPath(const QString& channel);
// The page below `before`, asking for `limit` messages.
QString olderPath(const QString& channel, qint64 before, int limit);

// The text inserted into a draft for a mention, trailing blank included.
QString mentionText(const QString& nickname, qint64 id);
// What must still stand in a draft for its mention of `id` to count.
QString mentionMark(qint64 id);

// The room's socket address on the service: the socket origin + "/ws?channel=" + room. The
// bearer token rides on the opening, so an unencrypted "ws:" address is accepted only for a
// loopback host; any other fails with ApiFailure 400 (the message says why).
QString socketAddress(const QString& socketOrigin, const QString& channel);
inline const QString insecureSocketText = QStringLiteral("聊天服务地址未加密，已拒绝发送认证信息");

}  // namespace chat
