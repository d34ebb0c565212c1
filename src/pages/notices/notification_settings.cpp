/*
 * Maps a notice's kind string to its label, icon and route, and decides whether its body may be
 * shown. The functions keep no state; openNotice() is the one that acts, on the engine and scope
 * it is given.
 */
#include "pages/notices/notification_settings.h"

#include "core/notices/in_app_notices.h"
#include "look/desk_scope.h"

namespace notification_settings {

QString noticeKind(const QString& kind) {
  if (kind == QLatin1String("checkin")) return QStringLiteral("签到成功");
  if (kind == QLatin1String("dm")) return QStringLiteral("私信");
  if (kind == QLatin1String("chatMention")) return QStringLiteral("聊天室艾特");
  if (kind == QLatin1String("postReply")) return QStringLiteral("帖子回复");
  if (kind == QLatin1String("commentReply")) return QStringLiteral("评论回复");
  if (kind == QLatin1String("like")) return QStringLiteral("点赞");
  // A kind not listed above still gets a general label, as it gets a general icon below.
  return QStringLiteral("新消息");
}

QString noticeIcon(const QString& kind) {
  if (kind == QLatin1String("checkin")) return QStringLiteral("check_circle");
  if (kind == QLatin1String("dm")) return QStringLiteral("mail");
  if (kind == QLatin1String("chatMention")) return QStringLiteral("alternate_email");
  if (kind == QLatin1String("postReply")) return QStringLiteral("forum");
  if (kind == QLatin1String("commentReply")) return QStringLiteral("reply");
  if (kind == QLatin1String("like")) return QStringLiteral("favorite_border");
  return QStringLiteral("notifications");
}

DeskRoute noticeRoute(const AppNotice& notice) {
  if (notice.kind == QLatin1String("checkin"))
    return DeskRoute(QStringLiteral("checkin"), QStringLiteral("签到"));
  if (notice.kind == QLatin1String("dm"))
    return DeskRoute(QStringLiteral("dm"), QStringLiteral("私信"), {}, {}, notice.target);
  if (notice.kind == QLatin1String("chatMention"))
    return DeskRoute(QStringLiteral("chat"), QStringLiteral("聊天室"), {}, notice.channel);
  // Replies, likes and unknown kinds end up here: a "like" with target 42 opens article 42, while
  // target 0 falls through to the reply list.
  if (notice.target >= 1)
    return DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, notice.target);
  return DeskRoute(QStringLiteral("notifications"), QStringLiteral("回复与点赞"), {},
                   QStringLiteral("reply"));
}

void openNotice(InAppNotices& notices, DeskScope* scope, const AppNotice& notice) {
  // Comes before the scope check, so the notice is marked read even when there is no scope to open
  // its route.
  notices.read(notice.key);
  if (scope) scope->open(noticeRoute(notice));
}

bool showsBody(const AppNotice& notice, bool previews) {
  // A check-in shows its body with previews off; an empty body is refused for every kind.
  return !notice.body.isEmpty() && (previews || notice.kind == QLatin1String("checkin"));
}

}  // namespace notification_settings
