#include "ui/images/image_cache.h"

#include <malloc.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

#include "base/completion.h"
#include "base/failure.h"
#include "core/media/image_codec.h"
#include "core/media/worker.h"
#include "core/state/browse_cache.h"

QString ImageKey::text() const {
  QString out = url;
  out += QLatin1Char('\n') + QString::number(decodeWidth);
  for (auto it = headers.begin(); it != headers.end(); ++it)
    out += QLatin1Char('\n') + QString::fromUtf8(it.key().toBase64()) + QLatin1Char(':') +
           QString::fromUtf8(it.value().toBase64());
  return out;
}

qint64 DecodedImage::bytes() const {
  qint64 total = 0;
  for (const QImage& frame : frames) total += frame.sizeInBytes();
  return total;
}

namespace image_decoding {

QThreadPool& pool() {
  // A long article asks for many pictures at once; decoding them all side by side only stacks up
  // their buffers (and the per-thread heaps glibc keeps), without drawing the first screen sooner.
  // Owned by the application, so that its end waits for a decode still running instead of
  // tearing the process down under it.
  static QPointer<QThreadPool> shared;
  if (!shared) {
    shared = new QThreadPool(QCoreApplication::instance());
    shared->setMaxThreadCount(maxConcurrentDecodes);
    shared->setExpiryTimeout(5000);
  }
  return *shared;
}

// The AVIF decoder's library is opened on the pool while the first picture downloads: the first
// AVIF picture then waits for no library.
void openDecoderLibraryOnce() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  pool().start(image_codec::openDecoderLibrary);
}

// One picture's frames, read one at a time on a worker (one call at a time, from any worker
// thread): AVIF through libavif at the picture's own size; the ordinary formats (PNG, JPEG, GIF,
// WebP, BMP) with EXIF orientation, scaled to `width` when it is given and smaller than the
// picture. Up to maxFrames frames and maxDecodedBytes of pixels.
class FrameDecoder {
 public:
  FrameDecoder(QByteArray bytes, int width);
  ~FrameDecoder();
  // Adds the next frame to `picture`; false once there is none. The first call fails with
  // FormatError (or the codec's DecoderError) for bytes that are no picture.
  bool next(DecodedImage& picture);
  // Whether an animation may have frames still to read.
  bool more() const;

 private:
  void add(DecodedImage& picture, QImage frame, int duration);

  QByteArray encoded;
  int width;
  std::unique_ptr<AvifFrameReader> avif;
  QBuffer buffer;
  std::unique_ptr<QImageReader> reader;
  qint64 total = 0;
  bool finished = false;
};

FrameDecoder::FrameDecoder(QByteArray bytes, int decodeWidth)
    : encoded(std::move(bytes)), width(decodeWidth) {
  if (image_codec::isAvif(encoded))
    avif = std::make_unique<AvifFrameReader>(encoded, maxFrames, maxDecodedBytes);
}

FrameDecoder::~FrameDecoder() = default;

bool FrameDecoder::more() const { return !finished && (!avif || avif->more()); }

void FrameDecoder::add(DecodedImage& picture, QImage frame, int duration) {
  // In place where the formats allow it (the usual 32-bit ones): no second copy of the picture.
  picture.frames.append(std::move(frame).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  picture.durations.append(qMax(20, duration));
}

bool FrameDecoder::next(DecodedImage& picture) {
  if (finished) return false;
  if (avif) {
    picture.avif = true;
    std::optional<AvifFrame> frame = avif->next();
    if (!frame) {
      finished = true;
      return false;
    }
    add(picture, std::move(frame->image), int(frame->duration.count()));
    return true;
  }
  if (!reader) {
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    reader = std::make_unique<QImageReader>(&buffer);
    reader->setDecideFormatFromContent(true);
    reader->setAutoTransform(true);
    QImageReader::setAllocationLimit(512);
    if (!reader->canRead()) throw FormatError(QStringLiteral("图片格式不支持"));
    const QSize size = reader->size();
    if (width > 0 && size.width() > width && size.height() > 0)
      reader->setScaledSize(QSize(width, qMax(1, int(qint64(size.height()) * width / size.width()))));
  }
  QImage frame = picture.frames.size() < maxFrames ? reader->read() : QImage();
  total += frame.sizeInBytes();
  // A long animation keeps what fits.
  if (frame.isNull() || (total > maxDecodedBytes && !picture.frames.isEmpty())) {
    finished = true;
    if (picture.frames.isEmpty()) throw FormatError(QStringLiteral("无法读取图片"));
    return false;
  }
  const int delay = reader->nextImageDelay();
  add(picture, std::move(frame), delay);
  if (!reader->supportsAnimation() || reader->imageCount() == 1) finished = true;
  return true;
}

}  // namespace image_decoding

ImageCache::ImageCache() {
  // Decoded pictures are large and come and go as views scroll. glibc raises its threshold for
  // mapping a block on its own after the first such block is freed, and later pictures then land
  // in the heaps of the decoding threads, which keep the memory after the picture is gone. A
  // fixed threshold keeps every picture in a mapping of its own that goes back when it is freed.
  static const bool mapped = mallopt(M_MMAP_THRESHOLD, 512 * 1024) == 1;
  (void)mapped;
  fetch = [](QString url, QMap<QByteArray, QByteArray> headers) {
    return BrowseCache::shared().image(std::move(url), std::move(headers));
  };
}

ImageCache::~ImageCache() = default;

ImageCache& ImageCache::shared() {
  static ImageCache cache;
  return cache;
}

void ImageCache::setFetcher(Fetcher fetcher) { fetch = std::move(fetcher); }

void ImageCache::clear() {
  entries.clear();
  index.clear();
}

void ImageCache::remember(const QString& key, std::shared_ptr<const DecodedImage> image) {
  // Kept whatever its size while a view shows it, so that views made again (a grid's cards as it
  // scrolls) find it.
  const qint64 size = image->bytes();
  entries.push_front({key, std::move(image), size});
  index.insert(key, entries.begin());
  trim();
}

void ImageCache::trim() {
  // Views let pictures go without telling the cache, so what is idle is counted each time.
  qint64 idle = 0;
  for (const Entry& entry : entries)
    if (entry.idle()) idle += entry.bytes;
  for (auto it = entries.end(); idle > limit && it != entries.begin();) {
    --it;
    if (!it->idle()) continue;
    idle -= it->bytes;
    index.remove(it->key);
    it = entries.erase(it);
  }
}

void ImageCache::FirstFrames::add(FirstFrame told) {
  if (!told) return;
  if (frame)
    told(frame);
  else
    waiting.push_back(std::move(told));
}

void ImageCache::FirstFrames::tell(std::shared_ptr<const DecodedImage> first) {
  frame = std::move(first);
  for (const FirstFrame& told : std::exchange(waiting, {})) told(frame);
}

QCoro::Task<std::shared_ptr<const DecodedImage>> ImageCache::decode(QByteArray bytes, int width,
                                                                    FirstFrame firstFrame) {
  // The encoded bytes go with the decoder (the caller keeps no copy of them), so they are released
  // as soon as the picture is decoded. A still picture is one piece of work; an animation is two,
  // its first frame and then the rest, so that a view draws the first frame while the others
  // decode (a cover of eight frames takes about 30 ms).
  auto decoder = std::make_shared<image_decoding::FrameDecoder>(std::move(bytes), width);
  auto first = [decoder] {
    DecodedImage picture;
    if (!decoder->next(picture)) throw FormatError(QStringLiteral("无法读取图片"));
    return picture;
  };
  // Tasks are built before they are awaited: GCC 12 mishandles temporaries inside co_await.
  auto task = media_worker::runOn(&image_decoding::pool(), std::move(first));
  DecodedImage picture = co_await std::move(task);
  if (decoder->more()) {
    if (firstFrame) firstFrame(std::make_shared<const DecodedImage>(picture));
    auto rest = [decoder, picture = std::move(picture)]() mutable {
      while (decoder->next(picture)) {
      }
      return std::move(picture);
    };
    auto restTask = media_worker::runOn(&image_decoding::pool(), std::move(rest));
    picture = co_await std::move(restTask);
  }
  co_return std::make_shared<const DecodedImage>(std::move(picture));
}

QCoro::Task<std::shared_ptr<const DecodedImage>> ImageCache::load(ImageKey key, FirstFrame firstFrame) {
  trim();  // the pictures of views closed since the last load
  const QString name = key.text();
  if (auto found = index.find(name); found != index.end()) {
    entries.splice(entries.begin(), entries, found.value());
    // A copy: QCoro 0.8 moves from a non-local lvalue given to co_return.
    std::shared_ptr<const DecodedImage> image = found.value()->image;
    co_return image;
  }
  if (auto waiting = pending.find(name); waiting != pending.end()) {
    const Pending shared = waiting.value();
    shared.first->add(std::move(firstFrame));
    co_await wait(shared.done);
    std::shared_ptr<const DecodedImage> image = *shared.image;
    co_return image;
  }
  Pending mine{std::make_shared<Completion>(), std::make_shared<std::shared_ptr<const DecodedImage>>(),
               std::make_shared<FirstFrames>()};
  mine.first->add(std::move(firstFrame));
  pending.insert(name, mine);
  std::exception_ptr failure;
  try {
    image_decoding::openDecoderLibraryOnce();
    auto download = fetch(key.url, key.headers);
    QByteArray bytes = co_await std::move(download);
    ++decodeCount;
    auto decoding = decode(
        std::move(bytes), key.decodeWidth,
        [first = mine.first](std::shared_ptr<const DecodedImage> frame) { first->tell(std::move(frame)); });
    *mine.image = co_await std::move(decoding);
  } catch (...) {
    failure = std::current_exception();
  }
  pending.remove(name);
  if (!failure) remember(name, *mine.image);
  mine.done->finish(failure);
  if (failure) std::rethrow_exception(failure);
  std::shared_ptr<const DecodedImage> image = *mine.image;
  co_return image;
}
