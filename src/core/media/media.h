#pragma once
// Pictures the user sends: preparation of a picked file as a small JPEG without metadata, and the
// decoding of the service's answers about chat images.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include "base/json.h"

class ServiceApi;

namespace media {

inline constexpr qint64 maxPickedBytes = 20971520;  // 20 MiB
inline constexpr qint64 maxPreparedBytes = 196608;  // 192 KiB
inline constexpr qint64 maxSourcePixels = 40000000;
inline constexpr int maxEdge = 1280;

// One attempt of the preparation: the picture at `size`, encoded with `quality`.
struct Attempt {
  QSize size;
  int quality = 0;
  bool operator==(const Attempt&) const = default;
};
// The attempts in order for an (already oriented) picture of `size`: the longest edge stepped
// down from 1280 by 0.72 while at least 300, each with the qualities 85, 70 and 55.
QList<Attempt> attempts(QSize size);

// The preparation itself, on the calling thread: first frame, EXIF orientation applied,
// transparency on white, baseline JPEG without metadata of at most `limit` bytes.
// Fails with ApiFailure 413 or 400 (the user's messages).
QByteArray prepareJpeg(const QByteArray& bytes, qint64 limit = maxPreparedBytes);

// prepareJpeg on a worker, the bytes copied in and the JPEG copied out.
QCoro::Task<QByteArray> compressImage(QByteArray bytes);

// A picked file: refused over 20 MiB before it is read, then prepared on a worker.
QCoro::Task<QByteArray> prepareFile(QString path);

// The line under the prepared picture in the confirmation dialog.
QString confirmationText(qint64 preparedBytes);

// Uploads a prepared JPEG as a chat image and returns the service's image object. Scopes: "chat"
// with the room as target, "dm" with the peer's user id. Both values are percent-encoded in the
// query. Failures of the service pass unchanged.
QCoro::Task<Json> uploadChatImage(ServiceApi* service, QString token, QByteArray jpeg, QString scope,
                                  QString target);

// The bytes of one chat image from the service (the fetch behind MediaCache.get).
QCoro::Task<QByteArray> fetchChatImage(ServiceApi* service, QString token, QString id);

// The object of UTF-8 JSON bytes (anything else gives an empty object), and its "image" object.
Json decodeJson(const QByteArray& bytes);
Json decode(const QByteArray& bytes);

}  // namespace media
