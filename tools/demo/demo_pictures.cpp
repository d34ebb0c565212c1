/*
 * Turns a request path into picture bytes. The path is checked first, then the disk cache is
 * tried, and on a miss the picture is made and stored for the next request. Colours and shapes are
 * computed from the id, so an id keeps its look between runs. PNG and JPEG are encoded through Qt,
 * while GIF and AVIF are built by external programs from frames in a temporary directory. A
 * failure at any stage comes back as empty bytes.
 */
#include "demo_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

namespace demo {

namespace {

// A landscape of hills under a sky with a sun; `phase` (0..1) moves the sun for animated covers.
QImage cover(qint64 seed, QSize size, double phase) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The seed alone picks the palette: 1004 gives 47188 % 360 = 28, so the sky runs from hue 28 to
  // 68 and the hills take 208, 228 and 248.
  const int hue = int((seed * 47) % 360);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor::fromHsl(hue, 150, 200));
  sky.setColorAt(1, QColor::fromHsl((hue + 40) % 360, 170, 120));
  painter.fillRect(image.rect(), sky);
  const double w = size.width();
  const double h = size.height();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 250, 235, 220));
  // The seed shifts the start by up to 0.12 of the width. Seed 1004 at phase 0.3 gives 0.2 + 0.18
  // + 0.12 = 0.5, the middle.
  const double sunX = w * (0.2 + 0.6 * phase + (seed % 5) * 0.03);
  painter.drawEllipse(QPointF(sunX, h * (0.28 + 0.1 * std::sin(phase * 3.14159))), h * 0.11, h * 0.11);
  // Painted back to front: each layer sits 0.12 of the height lower and is darker, so it must be
  // drawn after the one behind it.
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath hills;
    // The outline starts and ends in the bottom corners, so closing it fills the ground below the
    // ridge.
    hills.moveTo(0, h);
    for (int x = 0; x <= 24; ++x) {
      const double px = w * x / 24;
      const double py = h * (0.55 + 0.12 * layer) + h * 0.08 * std::sin(x * 0.7 + seed * 0.37 + layer * 1.9) +
                        h * 0.04 * std::sin(x * 1.9 + layer);
      hills.lineTo(px, py);
    }
    hills.lineTo(w, h);
    hills.closeSubpath();
    painter.setBrush(QColor::fromHsl((hue + 180 + layer * 20) % 360, 90, 90 - layer * 22, 230));
    painter.drawPath(hills);
  }
  return image;
}

// Head and shoulders in one hue. The lower ellipse is centred at y 170, below the 160 pixel edge,
// so only its top shows.
QImage avatar(qint64 seed) {
  QImage image(QSize(160, 160), QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const int hue = int((seed * 71) % 360);
  painter.fillRect(image.rect(), QColor::fromHsl(hue, 120, 190));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsl(hue, 110, 95));
  painter.drawEllipse(QPointF(80, 62), 30, 30);
  painter.drawEllipse(QPointF(80, 170), 62, 52);
  return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = 85) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// Runs a picture tool; its output file, or nothing when the tool is missing or failed.
QByteArray run(const QString& program, const QStringList& arguments, const QString& output) {
  QProcess process;
  process.start(program, arguments);
  // Blocks the caller for up to a minute. A program that cannot start also makes the wait return
  // false, so a missing tool ends here too.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  QFile file(output);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Phases are f / count, so eight frames run from 0 to 0.875. The two-digit names match the
// f%02d.png pattern given to ffmpeg.
QStringList frames(qint64 seed, const QTemporaryDir& dir, int count) {
  QStringList files;
  for (int f = 0; f < count; ++f) {
    const QString file = dir.filePath(QStringLiteral("f%1.png").arg(f, 2, 10, QLatin1Char('0')));
    cover(seed, QSize(480, 300), double(f) / count).save(file, "PNG");
    files << file;
  }
  return files;
}

Picture make(const QString& kind, qint64 id, const QString& ext) {
  if (kind == QLatin1String("avatars")) return {encoded(avatar(id), "PNG"), "image/png"};
  if (kind == QLatin1String("banners"))
    return {encoded(cover(id, QSize(1200, 360), 0.5), "JPG"), "image/jpeg"};
  // Counted from id 1001. Among AVIF covers, index 3 and each 33rd after it are animated: 1004,
  // 1037 and so on.
  const qint64 index = id - 1001;
  if (ext == QLatin1String("jpg")) return {encoded(cover(id, QSize(480, 300), 0.3), "JPG"), "image/jpeg"};
  if (ext == QLatin1String("png")) return {encoded(cover(id, QSize(480, 300), 0.6), "PNG"), "image/png"};
  // Removed with its contents on return, which is why run() reads the output into memory.
  QTemporaryDir dir;
  const bool animated = ext == QLatin1String("gif") || index % 33 == 3;
  const QStringList files = frames(id, dir, animated ? 8 : 1);
  if (ext == QLatin1String("gif")) {
    const QString out = dir.filePath(QStringLiteral("out.gif"));
    // GIF holds a limited palette, so one copy of the frames yields the colours and the other is
    // mapped onto them. Eight frames at 5 per second loop every 1.6 seconds.
    const QByteArray gif =
        run(QStringLiteral("ffmpeg"),
            {"-y", "-loglevel", "error", "-framerate", "5", "-i", dir.filePath(QStringLiteral("f%02d.png")),
             "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop", "0", out},
            out);
    return {gif, "image/gif"};
  }
  const QString out = dir.filePath(QStringLiteral("out.avif"));
  QStringList arguments{"-s", "10", "--min", "20", "--max", "40"};
  if (animated)
    arguments << "--fps"
              << "5";
  arguments << files << out;
  return {run(QStringLiteral("avifenc"), arguments, out), "image/avif"};
}

}  // namespace

Picture picture(const QString& path, const QString& cacheDir) {
  // "/uploads/<kind>/<id>.<ext>"
  const QStringList parts = path.split(QLatin1Char('/'));
  // The leading slash makes the first part empty, so "/uploads/covers/1004.avif" splits into
  // exactly four parts.
  if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("uploads")) return {};
  const QString kind = parts[2];
  const QString ext = parts[3].section(QLatin1Char('.'), 1);
  bool number = false;
  const qint64 id = parts[3].section(QLatin1Char('.'), 0, 0).toLongLong(&number);
  const QStringList kinds{"covers", "avatars", "banners"};
  const QStringList exts{"jpg", "png", "gif", "avif"};
  // The cache file name below is built from these values, so it consists of a listed kind, a
  // positive number and a listed extension.
  if (!number || id <= 0 || !kinds.contains(kind) || !exts.contains(ext)) return {};
  const QByteArray type = ext == QLatin1String("jpg")   ? QByteArray("image/jpeg")
                          : ext == QLatin1String("png") ? QByteArray("image/png")
                          : ext == QLatin1String("gif") ? QByteArray("image/gif")
                                                        : QByteArray("image/avif");
  const QString cached =
      QDir(cacheDir).filePath(kind + QLatin1Char('-') + QString::number(id) + QLatin1Char('.') + ext);
  QFile file(cached);
  if (file.open(QIODevice::ReadOnly)) return {file.readAll(), type};
  Picture made = make(kind, id, ext);
  // An empty result is not cached, so a later request tries again, for example once the tool is
  // installed.
  if (made.bytes.isEmpty()) return {};
  QDir().mkpath(cacheDir);
  QFile out(cached);
  // A failed write costs only the cache entry; the picture is still returned.
  if (out.open(QIODevice::WriteOnly)) out.write(made.bytes);
  return made;
}

}  // namespace demo
