#pragma once
// The demo site's pictures, painted at first request and kept on disk: covers (JPEG, PNG, AVIF,
// animated GIF and animated AVIF, the latter two through ffmpeg and avifenc), avatars and banners.
#include <QByteArray>
#include <QString>

namespace demo {

struct Picture {
  QByteArray bytes;  // empty: no such picture
  QByteArray contentType;
};

// `path` is the request path ("/uploads/covers/1004.avif"); `cacheDir` keeps what was made.
Picture picture(const QString& path, const QString& cacheDir);

}  // namespace demo
