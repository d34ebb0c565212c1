/*
 * Keeps the known host names and the basic address checks in one place. Hosts are compared as
 * whole names, so an unlisted subdomain does not match.
 */
#include "core/submission/store_hosts.h"

#include "core/config/deployment.h"

namespace store_hosts {

QString dlsiteDomain() { return QStringLiteral("dlsite.com"); }

bool dlsiteStoreHost(const QString& host) {
  const QString lower = host.toLower();
  return lower == dlsiteDomain() || lower == QStringLiteral("www.") + dlsiteDomain();
}

bool steamStoreHost(const QString& host) {
  // The store's usual host applies only when the deployment sets none.
  const QString steam = deployment::current().publicWeb.value(QStringLiteral("steam_store_host"),
                                                              QStringLiteral("store.steampowered.com"));
  return host.compare(steam, Qt::CaseInsensitive) == 0;
}

const QStringList& videoHosts() {
  static const QStringList hosts = {QStringLiteral("chobit.cc"), QStringLiteral("www.youtube.com"),
                                    QStringLiteral("youtu.be"), QStringLiteral("www.bilibili.com")};
  return hosts;
}

const QStringList& virusTotalHosts() {
  static const QStringList hosts = {QStringLiteral("virustotal.com"), QStringLiteral("www.virustotal.com")};
  return hosts;
}

QString adShortLinkHost() { return QStringLiteral("ouo.io"); }

std::optional<QUrl> parse(const QString& text) {
  // StrictMode reports malformed text, such as a broken escape, as invalid instead of repairing
  // it.
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

bool hasUserInfo(const QUrl& url) {
  // User information can be present but empty, as in "@host", where userInfo() alone shows
  // nothing; hence the search for "@".
  return !url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

bool httpsWithHost(const QUrl& url) {
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty() &&
         !hasUserInfo(url);
}

}  // namespace store_hosts
