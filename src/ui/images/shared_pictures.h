#pragma once
// The pictures of the shared picture box (SharedImage.qml): the key it loads a fetched address
// under, and a list's pictures asked for as soon as its rows are known, so that the cards built
// a moment later find them decoded or on their way instead of starting them one by one as each
// card is made.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "ui/images/image_cache.h"

namespace shared_pictures {

// The width the box decodes a fetched picture at (a narrower one keeps its own size).
inline constexpr int decodeWidth = 1000;

// The key the box loads `url` under: the site as Referer, decoded at `decodeWidth`; none for an
// address it shows no request for (not http(s), or with user information).
std::optional<ImageKey> key(const QString& url);

}  // namespace shared_pictures

// Starts the pictures of a list's first rows. What it loaded is held until the next start (or
// its end): the cache lets pictures that no view holds go, and the cards may come after them.
class PicturePrefetch {
 public:
  // Called once every picture of the last start has loaded or failed.
  explicit PicturePrefetch(std::function<void()> settled = {}) : settled(std::move(settled)) {}

  // Addresses the box would not fetch, and repeats, are skipped.
  void start(const QStringList& urls);
  // Every picture of the last start has loaded or failed (also before the first start).
  bool done() const { return batch->waiting == 0; }

 private:
  struct Batch {
    QList<std::shared_ptr<const DecodedImage>> held;
    int waiting = 0;
  };
  static QCoro::Task<> load(ImageKey key, std::weak_ptr<Batch> batch, std::function<void()> settled);

  std::function<void()> settled;
  std::shared_ptr<Batch> batch = std::make_shared<Batch>();
};
