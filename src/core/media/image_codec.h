#pragma once
// AVIF recognition and decoding. Qt has no AVIF plug-in here, so pictures from posts and the image
// check go through libavif; the decoder of one picture lives in a session on the worker pool.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// A call on an object that cannot serve it any more (a disposed codec).
class StateError : public std::exception {
 public:
  explicit StateError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}
  const QString& message() const { return text; }
  const char* what() const noexcept override { return utf8.constData(); }

 private:
  QString text;
  QByteArray utf8;
};

// libavif refused the data (a broken or truncated file); the message is libavif's.
class DecoderError : public std::exception {
 public:
  explicit DecoderError(QByteArray message) : text(std::move(message)) {}
  const char* what() const noexcept override { return text.constData(); }

 private:
  QByteArray text;
};

namespace image_codec {

inline constexpr qint64 maxPixels = 64000000;
inline constexpr int maxFrames = 10000;
inline constexpr int maxFrameDurationMs = 60000;
inline constexpr std::chrono::milliseconds callTimeout{20000};

// An ISO media file whose file-type box names the brand "avif" or "avis".
bool isAvif(const QByteArray& bytes);

// The header limits: at most 64,000,000 pixels and 1 to 10,000 images.
bool headerWithinLimits(qint64 width, qint64 height, qint64 imageCount);
// A decoded frame: a real size within the pixel limit and exactly 4 bytes a pixel.
bool frameWithinLimits(qint64 width, qint64 height, qint64 byteCount);
// Seconds to whole milliseconds, clamped to 0..60,000.
int frameDurationMs(double seconds);

// The picture size from the header alone (nothing decoded); an invalid size when unreadable.
QSize avifSize(const QByteArray& bytes);

// Synchronous decoding of the first image, for work that is already on a worker (upload
// preparation). Fails with FormatError or DecoderError like the codec.
QImage decodeFirstFrame(const QByteArray& bytes);

}  // namespace image_codec

struct AvifFrame {
  QImage image;  // RGBA, 8 bits a channel
  std::chrono::milliseconds duration{0};
};

class AvifSession;

// One decoded AVIF picture, still or animated. Frames are asked for one at a time; after the last
// one the sequence starts over. Every decoder call runs on the worker pool and may take at most
// 20 s. Dispose (or destroy) it when the picture is no longer shown.
class AvifUiCodec {
 public:
  static QCoro::Task<std::unique_ptr<AvifUiCodec>> create(QByteArray bytes);
  ~AvifUiCodec();
  AvifUiCodec(const AvifUiCodec&) = delete;
  AvifUiCodec& operator=(const AvifUiCodec&) = delete;

  const QString& key() const { return sessionKey; }
  int frameCount() const { return frames; }
  int repetitionCount() const { return frames > 1 ? -1 : 0; }
  bool disposed() const;

  QCoro::Task<AvifFrame> getNextFrame();
  void dispose();

 private:
  AvifUiCodec(QString key, std::shared_ptr<AvifSession> session, int frames);
  QString sessionKey;
  std::shared_ptr<AvifSession> session;
  std::shared_ptr<bool> alive;  // false once disposed; seen by frames still on their way
  int frames = 0;
};

// The frames of one picture, read one at a time by work that is already on a worker (the picture
// cache, which keeps them all and shows an animation's first frame while the rest decode). Calls
// may come from different worker threads, one at a time. Reads up to `maxCount` frames and, past
// the first, `maxBytes` of pixels.
class AvifFrameReader {
 public:
  AvifFrameReader(QByteArray bytes, int maxCount, qint64 maxBytes);
  ~AvifFrameReader();
  AvifFrameReader(const AvifFrameReader&) = delete;
  AvifFrameReader& operator=(const AvifFrameReader&) = delete;

  // The next frame; nothing after the last one or once the limits are reached. Fails with
  // FormatError or DecoderError like the codec.
  std::optional<AvifFrame> next();
  // Whether a frame may follow (false once the picture's own count is read).
  bool more() const;

 private:
  std::unique_ptr<AvifSession> session;
  qint64 count = -1;  // the picture's frames, once its header is read
  qint64 read = 0;
  qint64 pixelBytes = 0;
  int maxCount;
  qint64 maxBytes;
};

namespace image_codec {

// Opens the AVIF decoder's library (once; a library that cannot be opened fails the decodes
// instead), for a worker that is about to decode while nothing waits on it yet.
void openDecoderLibrary();

}  // namespace image_codec
