/*
 * Serves chat images from one process-wide store that belongs to a single user at a time. get
 * first hands the store over if the user changed, then answers from memory or awaits the fetch and
 * stores its result. The store has no lock, so calls belong on one thread.
 */
#include "core/media/media_cache.h"

#include <QHash>

#include "base/failure.h"

namespace {

// order and bytes hold the same ids, and total is the sum of the stored sizes; each change must
// keep all three in step.
struct Store {
  QStringList order;  // oldest first
  QHash<QString, QByteArray> bytes;
  qint64 total = 0;
  qint64 owner = 0;

  void reset(qint64 user) {
    order.clear();
    bytes.clear();
    total = 0;
    owner = user;
  }
  void touch(const QString& id) {
    order.removeOne(id);
    order.append(id);
  }
  void put(const QString& id, const QByteArray& data) {
    const auto it = bytes.find(id);
    if (it != bytes.end()) {
      // Another load stored it meanwhile: replace it where it stands.
      total += data.size() - it->size();
      *it = data;
    } else {
      bytes.insert(id, data);
      order.append(id);
      total += data.size();
    }
    // Data larger than the whole limit evicts everything, itself included; get still returns it to
    // its caller.
    while (total > MediaCache::limit && !order.isEmpty()) {
      const QString oldest = order.takeFirst();
      total -= bytes.take(oldest).size();
    }
  }
};

Store& store() {
  static Store instance;
  return instance;
}

bool validId(const QString& id) {
  if (id.size() != 32) return false;
  for (const QChar c : id) {
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
          (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  }
  return true;
}

}  // namespace

QCoro::Task<QByteArray> MediaCache::get(CurrentUser currentUser, Fetch fetch, QString id) {
  Store& cache = store();
  const qint64 user = currentUser();
  if (user != cache.owner) cache.reset(user);
  if (!validId(id)) throw ApiFailure(400, QStringLiteral("图片编号无效"));
  const auto hit = cache.bytes.constFind(id);
  if (hit != cache.bytes.constEnd()) {
    const QByteArray data = *hit;
    cache.touch(id);
    co_return data;
  }
  const QByteArray data = co_await fetch(id);
  // Other calls can run during the await. The owner is compared as well because clear() or another
  // user's read may have reset the store even though the same user is signed in again.
  if (currentUser() != user || cache.owner != user) throw ApiFailure(409, QStringLiteral("账号已切换"));
  cache.put(id, data);
  co_return data;
}

void MediaCache::clear() { store().reset(0); }
qint64 MediaCache::total() { return store().total; }
qint64 MediaCache::owner() { return store().owner; }
QStringList MediaCache::ids() { return store().order; }
