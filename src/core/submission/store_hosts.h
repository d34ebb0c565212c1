#pragma once
// The outside hosts the submission rules name: the stores a source page comes from, the video
// hosts a store page links to, the virus-scan service and the ad short-link service. The Steam
// store's host is a deployment setting (the source fetch reads the same one); the others are fixed.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace store_hosts {

// The DLsite store: its domain, and the two hosts its store pages live on.
QString dlsiteDomain();
bool dlsiteStoreHost(const QString& host);
bool steamStoreHost(const QString& host);
// The hosts whose pages are videos even without a media file ending (an audio-preview site, an
// outside video site's www and short-link hosts, the Bilibili video site).
const QStringList& videoHosts();
const QStringList& virusTotalHosts();
QString adShortLinkHost();

// An address as the address parser reads it (strict), or nothing.
std::optional<QUrl> parse(const QString& text);
// Whether the address names user information ("@" anywhere in its authority, an empty one too).
bool hasUserInfo(const QUrl& url);
// An absolute https address with a host and no user information.
bool httpsWithHost(const QUrl& url);

}  // namespace store_hosts
