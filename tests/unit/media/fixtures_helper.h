#pragma once
// Fixtures made at test time by the real tools users' files come from (avifenc, ImageMagick, ffmpeg).
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "test_await.h"

namespace fixtures {

// Runs `program` with `arguments`; false (with its output in the test log) when it fails.
bool run(const QString& program, const QStringList& arguments);
bool toolAvailable(const QString& program);

QImage solid(int width, int height, QColor color);
QImage noise(int width, int height, quint32 seed);
bool savePng(const QImage& image, const QString& path);

// An AVIF of the given PNG frames (one frame: a still; several: an animation at `fps`).
QByteArray avif(const QTemporaryDir& dir, const QList<QImage>& frames, int fps = 10);

QByteArray readFile(const QString& path);

// Runs the event loop until `task` ends and rethrows its failure.
template <class T>
T wait(QCoro::Task<T>&& task) {
  return test::await(std::move(task), 60000);
}

}  // namespace fixtures
