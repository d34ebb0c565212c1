#pragma once
// One in-app notice, kept in memory only, and the texts of every kind of notice.
#include <QDateTime>
#include <QString>

#include "base/json.h"

struct AppNotice {
  QString key;   // its NoticeKey; unique in the engine's list
  QString kind;  // checkin, dm, chatMention, postReply, commentReply, like (or what a click hands back)
  QString title;
  QString body;       // preview text
  QString channel;    // "1" or "2" for chatMention, else empty
  qint64 target = 0;  // post id, peer id (dm) or 0
  QDateTime time;     // the receipt's UTC time for check-ins, else when it was made
  bool read = false;

  AppNotice() = default;
  AppNotice(QString key, QString kind, QString title, QString body, qint64 target, QString channel = {},
            QDateTime time = QDateTime::currentDateTime());

  // The body's text content with runs of white space as one blank, trimmed, at most 100 code points.
  static QString preview(const QString& text);
};

namespace notice_texts {

// A nickname as notices name people: absent or null reads "墨舍用户".
QString nickname(const Json& person);

// "Android 客户端" ... for a receipt's client, "手动签到" ... for its method.
QString clientLabel(const QString& client);
QString methodLabel(const QString& method);

// The notice of a normalised check-in receipt ({"key", "time", "client", "method"}).
AppNotice checkin(const Json& receipt, const QDateTime& time);
// The notice of a conversation's last private message.
AppNotice privateMessage(const Json& peer, const Json& last, qint64 lastId, const QDateTime& now);
// The notice of a chat message in room "1" or "2" that mentions the user or replies to them.
AppNotice chatMention(const Json& message, const QString& channel, bool mentioned, const QDateTime& now);
// The notice of a site notification row of action "reply" or "vote" with its id text.
AppNotice siteNotification(const Json& row, const QString& action, const QString& id, const QDateTime& now);

}  // namespace notice_texts
