/*
 * Turns the JSON of check-in receipts, private messages, chat messages and site notifications into
 * notices with finished display texts. The builders pick fields by name, convert them to text or
 * numbers, and compose a key whose prefix keeps the different sources apart. Text written by users
 * goes through the preview step, which strips markup and bounds the length, before it becomes a
 * body. No state is kept here: time and ids that are not in the JSON come from the caller.
 */
#include "core/notices/app_notice.h"

#include "base/code_points.h"
#include "core/html/dom.h"

// The parameters carry the members' names, so inside the parentheses each name means the
// parameter. channel comes before target because members are initialised in declaration order.
AppNotice::AppNotice(QString key, QString kind, QString title, QString body, qint64 target, QString channel,
                     QDateTime time)
    : key(std::move(key)),
      kind(std::move(kind)),
      title(std::move(title)),
      body(std::move(body)),
      channel(std::move(channel)),
      target(target),
      time(std::move(time)) {}

QString AppNotice::preview(const QString& text) {
  QString content;
  // Only text with a tag or entity character needs the parser; "a &amp; b" becomes "a & b".
  // Decoding comes before the cut below, so the 100 code points count visible text rather than
  // markup.
  if (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&'))) {
    try {
      content = html::parseFragment(text)->textContent();
    } catch (const std::exception&) {
      content = text;  // markup that cannot be parsed is shown as it came
    }
  } else {
    content = text;
  }
  // simplified() folds every run of white space into one blank and trims both ends.
  return code_points::truncate(content.simplified(), 100);
}

namespace notice_texts {

namespace {

const Json& field(const Json& object, const char* name) { return api::member(object, name); }

// The reply text of a site notification: the causer's content, else the subject's title, else
// the subject's content.
QString replyText(const Json& row) {
  // The first value that is not null wins, even an empty string, which then gives an empty body.
  // With no causer content and a subject holding both title and content, the title is used.
  for (const auto& [outer, inner] :
       {std::pair{"causer", "content"}, std::pair{"subject", "title"}, std::pair{"subject", "content"}}) {
    const Json& value = field(field(row, outer), inner);
    if (!value.is_null()) return api::text(value);
  }
  return {};
}

// Null text is replaced by the picture label; an empty string is not.
QString messageText(const Json& message) {
  const Json& text = field(message, "text");
  return AppNotice::preview(text.is_null() ? QStringLiteral("[图片]") : api::text(text));
}

}  // namespace

QString nickname(const Json& person) {
  const Json& value = field(person, "nickname");
  return value.is_null() ? QStringLiteral("墨舍用户") : api::text(value);
}

// An unknown client is returned unchanged, so a value without a label here still shows up in the
// notice.
QString clientLabel(const QString& client) {
  if (client == QLatin1String("android")) return QStringLiteral("Android 客户端");
  if (client == QLatin1String("windows")) return QStringLiteral("Windows 客户端");
  if (client == QLatin1String("macos")) return QStringLiteral("macOS 客户端");
  if (client == QLatin1String("cloud")) return QStringLiteral("云端服务");
  return client;
}

// "cloud" is also a client value but has another label there, so the two mappings cannot be
// swapped.
QString methodLabel(const QString& method) {
  if (method == QLatin1String("manual")) return QStringLiteral("手动签到");
  if (method == QLatin1String("open")) return QStringLiteral("打开应用自动签到");
  if (method == QLatin1String("background")) return QStringLiteral("后台自动签到");
  if (method == QLatin1String("cloud")) return QStringLiteral("云端自动签到");
  return method;
}

// The body is composed of labels and skips the preview step; "android" with "manual" reads
// "Android 客户端 · 手动签到".
AppNotice checkin(const Json& receipt, const QDateTime& time) {
  return AppNotice(api::text(field(receipt, "key")), QStringLiteral("checkin"), QStringLiteral("签到成功"),
                   clientLabel(api::text(field(receipt, "client"))) + QStringLiteral(" · ") +
                       methodLabel(api::text(field(receipt, "method"))),
                   0, {}, time);
}

// The key follows the message while the target follows the person: last message 42 from peer 7
// gives key "dm:42" and target 7. The same last message therefore always gives the same key.
AppNotice privateMessage(const Json& peer, const Json& last, qint64 lastId, const QDateTime& now) {
  return AppNotice(QStringLiteral("dm:") + QString::number(lastId), QStringLiteral("dm"),
                   nickname(peer) + QStringLiteral(" 发来私信"), messageText(last),
                   api::number(field(peer, "id")), {}, now);
}

AppNotice chatMention(const Json& message, const QString& channel, bool mentioned, const QDateTime& now) {
  // Any channel other than "1" is worded as the second one, so a further channel would need its
  // own case here.
  const QString title = nickname(field(message, "sender")) + QStringLiteral(" 在频道") +
                        (channel == QLatin1String("1") ? QStringLiteral("一") : QStringLiteral("二")) +
                        (mentioned ? QStringLiteral("艾特") : QStringLiteral("回复")) +
                        QStringLiteral("了你");
  // The channel is part of the key, so message 17 gets "chat:1:17" in one room and "chat:2:17" in
  // the other.
  return AppNotice(QStringLiteral("chat:") + channel + QLatin1Char(':') + api::text(field(message, "id")),
                   QStringLiteral("chatMention"), title, messageText(message), 0, channel, now);
}

AppNotice siteNotification(const Json& row, const QString& action, const QString& id, const QDateTime& now) {
  const Json& subject = field(row, "subject");
  const bool onPost = api::text(field(row, "subject_type")) == QLatin1String("post");
  const QString actor = nickname(field(row, "user"));
  QString kind;
  QString title;
  qint64 target = 0;
  // Votes are singled out first; every other action is worded as a reply.
  if (action == QLatin1String("vote")) {
    kind = QStringLiteral("like");
    title = actor + QStringLiteral("赞了") + QStringLiteral("你的") +
            (onPost ? QStringLiteral("帖子") : QStringLiteral("评论"));
    // The target is a post in each branch: the subject's own id when it is a post, else its
    // post_id. A vote on comment 9 under post 4 gives target 4.
    target = api::number(field(subject, onPost ? "id" : "post_id"));
  } else if (onPost) {
    kind = QStringLiteral("postReply");
    title = actor + QStringLiteral("回复了") + QStringLiteral("你的") + QStringLiteral("帖子");
    target = api::number(field(subject, "id"));
  } else {
    kind = QStringLiteral("commentReply");
    title = actor + QStringLiteral("回复了") + QStringLiteral("你的") + QStringLiteral("评论");
    target = api::number(field(subject, "post_id"));
  }
  // The action in the key separates "vote:5" from "reply:5".
  return AppNotice(action + QLatin1Char(':') + id, kind, title, AppNotice::preview(replyText(row)), target,
                   {}, now);
}

}  // namespace notice_texts
