#pragma once
// What the notice views show and open for each kind of notice: its label, its icon and its route,
// and opening a notice (it becomes read, then its route opens).
#include <QString>

#include "core/notices/app_notice.h"
#include "look/desk_route.h"

class DeskScope;
class InAppNotices;

namespace notification_settings {

QString noticeKind(const QString& kind);
QString noticeIcon(const QString& kind);  // a Material icon ligature
DeskRoute noticeRoute(const AppNotice& notice);
void openNotice(InAppNotices& notices, DeskScope* scope, const AppNotice& notice);
// The line under a notice's title, or the banner's second line: the body when previews are on or
// the notice is a check-in, else empty (the banner then says "点击查看 · " + the label).
bool showsBody(const AppNotice& notice, bool previews);

}  // namespace notification_settings
