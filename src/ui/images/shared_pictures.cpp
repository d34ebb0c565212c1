#include "ui/images/shared_pictures.h"

#include <QSet>

#include "core/diagnostics/zone.h"
#include "ui/shared_actions.h"

namespace shared_pictures {

std::optional<ImageKey> key(const QString& url) {
  if (!SharedActions::imageAddress(url)) return std::nullopt;
  ImageKey out;
  out.url = url;
  out.headers.insert(QByteArrayLiteral("Referer"), SharedActions::siteReferer().toUtf8());
  out.decodeWidth = decodeWidth;
  return out;
}

}  // namespace shared_pictures

QCoro::Task<> PicturePrefetch::load(ImageKey key, std::weak_ptr<Batch> batch, std::function<void()> settled) {
  std::shared_ptr<const DecodedImage> image;
  try {
    auto loading = ImageCache::shared().load(std::move(key));
    image = co_await std::move(loading);
  } catch (...) {
    // A picture that fails here fails again in its card, which shows it.
  }
  // A batch replaced by a later start has gone back to the cache's bound.
  auto mine = batch.lock();
  if (!mine) co_return;
  if (image) mine->held.append(std::move(image));
  if (--mine->waiting == 0 && settled) settled();
}

void PicturePrefetch::start(const QStringList& urls) {
  batch = std::make_shared<Batch>();
  QList<ImageKey> keys;
  QSet<QString> asked;
  for (const QString& url : urls) {
    if (asked.contains(url)) continue;
    asked.insert(url);
    if (auto key = shared_pictures::key(url)) keys.append(std::move(*key));
  }
  batch->waiting = int(keys.size());
  if (keys.isEmpty()) {
    if (settled) settled();
    return;
  }
  // Counted before the first starts: a picture already decoded finishes within its start.
  for (ImageKey& key : keys) zone::detach(load(std::move(key), batch, settled));
}
