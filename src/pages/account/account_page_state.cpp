/*
 * Maps a route's kind to the QML view and settings section to show, by exact match on the kind.
 * setRoute() stores the route and its view together before one signal, so bindings see both change
 * at once.
 */
#include "pages/account/account_page_state.h"

namespace account_page {

View viewFor(const QString& kind) {
  if (kind == QLatin1String("checkin")) return {QStringLiteral("CheckinPage"), {}};
  if (kind == QLatin1String("settings")) return {QStringLiteral("SettingsPage"), {}};
  if (kind == QLatin1String("profile") || kind == QLatin1String("security") ||
      kind == QLatin1String("appearance") || kind == QLatin1String("updates"))
    return {QStringLiteral("SettingsPage"), kind};
  if (kind == QLatin1String("notifications") || kind == QLatin1String("myComments"))
    return {QStringLiteral("SocialListPage"), {}};
  if (kind == QLatin1String("history")) return {QStringLiteral("HistoryPage"), {}};
  if (kind == QLatin1String("logs")) return {QStringLiteral("CreditLogPage"), {}};
  // An unknown or empty kind ends here, so a state without a route shows the overview.
  return {QStringLiteral("AccountOverview"), {}};
}

}  // namespace account_page

void AccountPageState::setRoute(const DeskRoute& value) {
  current = value;
  shown = account_page::viewFor(value.kind());
  Q_EMIT changed();
}
