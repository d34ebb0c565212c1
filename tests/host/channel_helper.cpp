#include "channel_helper.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImageWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

namespace testing_host {

engine::MethodReply call(engine::MethodChannel& channel, const QString& method, const QVariant& arguments) {
  QEventLoop loop;
  // Shared with the reply callback, which may still come after we gave up waiting.
  auto got = std::make_shared<std::optional<engine::MethodReply>>();
  QPointer<QEventLoop> waiting(&loop);
  channel.invokeMethod(method, arguments, [got, waiting](const engine::MethodReply& reply) {
    *got = reply;
    if (waiting) waiting->quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(30000);
  if (!*got) loop.exec();
  if (!*got) {
    engine::MethodReply none;
    none.kind = engine::MethodReply::Kind::Error;
    none.code = QStringLiteral("test-timeout");
    return none;
  }
  return **got;
}

namespace {
template <typename F>
void later(F f) {
  QTimer::singleShot(0, [f = std::move(f)]() mutable { f(); });
}

host_platform::KeychainOutcome outcome(host_platform::KeychainOutcome::Kind kind, QByteArray data = {}) {
  host_platform::KeychainOutcome out;
  out.kind = kind;
  out.data = std::move(data);
  return out;
}
}  // namespace

using Kind = host_platform::KeychainOutcome::Kind;

void MemoryKeychain::read(const QString& account, Done done) {
  ++operations;
  host_platform::KeychainOutcome out;
  if (failWith) {
    out = outcome(Kind::failed);
    out.status = *std::exchange(failWith, std::nullopt);
  } else if (items.contains(account)) {
    out = outcome(Kind::ok, items.value(account));
  } else {
    out = outcome(Kind::notFound);
  }
  later([done, out] { done(out); });
}

void MemoryKeychain::write(const QString& account, const QByteArray& data, Done done) {
  ++operations;
  host_platform::KeychainOutcome out = outcome(Kind::ok);
  if (failWith) {
    out = outcome(Kind::failed);
    out.status = *std::exchange(failWith, std::nullopt);
  } else {
    items.insert(account, data);
  }
  later([done, out] { done(out); });
}

void MemoryKeychain::remove(const QString& account, Done done) {
  ++operations;
  host_platform::KeychainOutcome out = outcome(items.remove(account) ? Kind::ok : Kind::notFound);
  if (failWith) {
    out = outcome(Kind::failed);
    out.status = *std::exchange(failWith, std::nullopt);
  }
  later([done, out] { done(out); });
}

void RecordingCenter::authorised(std::function<void(bool)> done) {
  const bool g = granted;
  later([done, g] { done(g); });
}

void RecordingCenter::requestAuthorisation(std::function<void(bool)> done) {
  granted = true;
  later([done] { done(true); });
}

void RecordingCenter::post(const host_platform::NotificationRequest& request,
                           std::function<void(bool)> done) {
  const bool ok = !refuse;
  if (ok) posted.push_back(request);
  later([done, ok] { done(ok); });
}

QByteArray encoded(const QImage& image, const char* format, int compression) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (compression >= 0) writer.setCompression(compression);
  if (!writer.write(image)) qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
  return bytes;
}

namespace {
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xffffffffu;
  for (const char ch : data) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace

QByteArray pngOfSize(qsizetype size) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QByteArray png = encoded(image, "png");
  // IEND is the last 12 bytes; a tEXt chunk before it takes 12 bytes plus its data.
  const qsizetype fill = size - png.size() - 12;
  if (fill < 9) qFatal("png too small for the requested size");
  QByteArray chunk = QByteArray("tEXt") + QByteArray("Comment") + '\0' + QByteArray(fill - 8, 'x');
  QByteArray length(4, '\0');
  qToBigEndian<quint32>(quint32(fill), length.data());
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(crc32(chunk), crc.data());
  QByteArray out = png.left(png.size() - 12) + length + chunk + crc + png.right(12);
  Q_ASSERT(out.size() == size);
  return out;
}

QImage noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QRandomGenerator random(42);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
  }
  return image;
}

}  // namespace testing_host
