#pragma once
// Decoded pictures for the views: bytes from the browse cache's image layer (one download per
// address, request headers sent), decoded off the event loop (AVIF through libavif at full size,
// everything else through Qt's readers at the requested width, animations frame by frame, their
// first frame handed to the views before the rest is decoded), kept in a bounded cache under a key
// of address, headers and decode width. A failure is not kept, so the next view of the picture
// loads it again.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class Completion;

struct ImageKey {
  QString url;
  QMap<QByteArray, QByteArray> headers;
  int decodeWidth = 0;  // 0: the picture's own size

  bool operator==(const ImageKey& other) const = default;
  QString text() const;  // a stable string form, for hashing
};

struct DecodedImage {
  QList<QImage> frames;
  QList<int> durations;  // milliseconds, one per frame
  bool avif = false;
  qint64 bytes() const;
};

class QThreadPool;

namespace image_decoding {
inline constexpr int maxFrames = 600;
inline constexpr qint64 maxDecodedBytes = 256LL * 1024 * 1024;  // all frames of one picture
// The threads pictures decode on: at most maxConcurrentDecodes at once.
inline constexpr int maxConcurrentDecodes = 2;
QThreadPool& pool();
}  // namespace image_decoding

class ImageCache {
 public:
  using Fetcher = std::function<QCoro::Task<QByteArray>(QString url, QMap<QByteArray, QByteArray> headers)>;
  // Told an animation's first frame, on the caller's thread, while the rest is still decoding.
  using FirstFrame = std::function<void(std::shared_ptr<const DecodedImage>)>;

  // The bound is on the pictures no view holds: those a view shows cost what they cost whether
  // the cache keeps them or not, and stay found for the next view of them. Views decode at the
  // width they draw (an article picture at the column's width is about 1.7 MB) and keep the rows
  // of a few screens around the reader built, so this holds a few pictures more to scroll back
  // to, or to come back to from the next page, without letting a reading session's pile up.
  static constexpr qint64 defaultLimit = 8LL * 1024 * 1024;

  ImageCache();
  ~ImageCache();
  static ImageCache& shared();

  // Tests count fetches and decodes; the default fetcher is BrowseCache::shared().image.
  void setFetcher(Fetcher fetcher);
  void setLimit(qint64 bytes) { limit = bytes; }
  int decodes() const { return decodeCount; }
  bool contains(const ImageKey& key) const { return index.contains(key.text()); }
  void clear();

  // Equal keys share one decoded picture and one pending decode. `firstFrame` (when given) is told
  // an animation's first frame as soon as it is decoded, also when the load joins a pending one.
  QCoro::Task<std::shared_ptr<const DecodedImage>> load(ImageKey key, FirstFrame firstFrame = {});
  // Pictures whose bytes the caller already has (the image viewer); not cached.
  static QCoro::Task<std::shared_ptr<const DecodedImage>> decode(QByteArray bytes, int width,
                                                                 FirstFrame firstFrame = {});

 private:
  struct Entry {
    QString key;
    std::shared_ptr<const DecodedImage> image;
    qint64 bytes = 0;
    bool idle() const { return image.use_count() == 1; }  // no view holds it
  };
  // An animation's first frame, for the loads that wait on its decode.
  struct FirstFrames {
    std::shared_ptr<const DecodedImage> frame;
    std::vector<FirstFrame> waiting;
    void add(FirstFrame told);
    void tell(std::shared_ptr<const DecodedImage> first);
  };
  struct Pending {
    std::shared_ptr<Completion> done;
    std::shared_ptr<std::shared_ptr<const DecodedImage>> image;
    std::shared_ptr<FirstFrames> first;
  };
  void remember(const QString& key, std::shared_ptr<const DecodedImage> image);
  // Lets the least recently used pictures that no view holds go until those left fit the limit.
  void trim();

  Fetcher fetch;
  qint64 limit = defaultLimit;
  std::list<Entry> entries;  // most recently used first
  QHash<QString, std::list<Entry>::iterator> index;
  QHash<QString, Pending> pending;
  int decodeCount = 0;
};
