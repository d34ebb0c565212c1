/*
 * Makes pictures for tests: plain and noisy images in memory, and AVIF data by saving frames as
 * PNG, running avifenc on them and reading its output back. Failures come back as false or an
 * empty array, not as exceptions, so callers have to check the result.
 */
#include "fixtures_helper.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

namespace fixtures {

bool toolAvailable(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // waitForFinished also returns false if the program did not start or takes over two minutes. The
  // exit code means something only after a normal exit, so a crash is tested first.
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    qWarning().noquote() << program << arguments.join(' ') << "failed:" << process.readAll();
    return false;
  }
  return true;
}

QImage solid(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

QImage noise(int width, int height, quint32 seed) {
  // The same seed gives the same picture on each run. The top byte is set to ff, as RGB32 expects.
  QRandomGenerator random(seed);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
  }
  return image;
}

bool savePng(const QImage& image, const QString& path) { return image.save(path, "PNG"); }

QByteArray avif(const QTemporaryDir& dir, const QList<QImage>& frames, int fps) {
  // Numbers each call, so several pictures made in one directory do not overwrite each other's
  // files.
  static int serial = 0;
  const int n = ++serial;
  QStringList arguments{QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-j"),
                        QStringLiteral("2")};
  if (frames.size() > 1) arguments << QStringLiteral("--fps") << QString::number(fps);
  for (int i = 0; i < frames.size(); ++i) {
    const QString png = dir.filePath(QStringLiteral("frame-%1-%2.png").arg(n).arg(i));
    if (!savePng(frames[i], png)) return {};
    arguments << png;
  }
  const QString out = dir.filePath(QStringLiteral("picture-%1.avif").arg(n));
  arguments << out;
  if (!run(QStringLiteral("avifenc"), arguments)) return {};
  return readFile(out);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace fixtures
