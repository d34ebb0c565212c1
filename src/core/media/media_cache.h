#pragma once
// Chat images by their service id, kept in memory for the signed-in user: at most 16 MiB, the
// least recently read dropped first, emptied when another user reads or at logout.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class MediaCache {
 public:
  static constexpr qint64 limit = 16777216;

  // Who is signed in now (0 when nobody), asked again after the fetch.
  using CurrentUser = std::function<qint64()>;
  // The service read of one image's bytes ("/media/v1/images/" + id with the identity token).
  using Fetch = std::function<QCoro::Task<QByteArray>(QString id)>;

  // The bytes of image `id` (32 lower-case hexadecimal digits, else 400 "图片编号无效"), from the
  // cache or through `fetch`, whose failures pass unchanged. A fetch that outlives a change of user
  // stores nothing and fails with 409 "账号已切换".
  static QCoro::Task<QByteArray> get(CurrentUser currentUser, Fetch fetch, QString id);
  // Empties the cache and forgets its owner (logout).
  static void clear();

  static qint64 total();
  static qint64 owner();
  static QStringList ids();  // oldest first
};
