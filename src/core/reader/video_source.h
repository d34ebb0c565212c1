#pragma once
// Where an article video can be played from, and the pure helpers that pick its stream addresses.
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/json.h"

// The playable addresses of an article video, tried in order, and the headers of every stream request.
struct ArticleVideoSource {
  QStringList urls;
  QMap<QString, QString> headers;
};

namespace video_source {

// {"Referer": the address's origin + "/" (https, a host, no user information; else the site
// origin + "/"), "User-Agent": the article-video agent}.
QMap<QString, QString> articleVideoHeaders(const QString& address);
// The path names a media file (mp4, m4v, webm, m3u8, mpd, mov, any case).
bool directVideoUrl(const QString& address);
// At most three distinct safe progressive addresses from the video site's play-address answer;
// ApiFailure 422 otherwise.
QStringList bilibiliProgressiveUrls(const Json& answer);
// The first playable media address in a public page, absolute; ApiFailure 422 when none.
QString playableVideoFromHtml(const QString& html, const QString& pageAddress);

}  // namespace video_source
