#pragma once
// Fixtures made at test time by the real tools users' files come from (avifenc, ImageMagick, ffmpeg).
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QEventLoop>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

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

// Runs the event loop until `task` ends; its failure is rethrown here (QCoro::waitFor would hang).
template <class T>
struct Waited {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};
template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, Waited<T>* out, QEventLoop* loop) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  loop->quit();
}
template <class T>
T wait(QCoro::Task<T>&& task) {
  QEventLoop loop;
  Waited<T> out;
  auto settling = settle(std::move(task), &out, &loop);
  if (!out.done) loop.exec();
  if (out.error) std::rethrow_exception(out.error);
  return std::move(*out.value);
}

}  // namespace fixtures
