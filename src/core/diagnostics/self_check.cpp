#include "core/diagnostics/self_check.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace self_check {

namespace {
int lastCode = -1;

void finish(int code) {
  lastCode = code;
  // Leave through the event loop so that everything the check made is released in order.
  QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}
}  // namespace

int lastExitCode() { return lastCode; }

void fail(const QString& line, int code) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
  finish(code);
}

void pass(const QByteArray& jsonLine) {
  std::fwrite(jsonLine.constData(), 1, size_t(jsonLine.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  finish(0);
}

}  // namespace self_check

// The checks arrive with the pieces they exercise; until then each reports that it cannot run.
namespace image_diagnostics {
QCoro::Task<> runImageSelfCheck(QString, QQuickView*) {
  self_check::fail(QStringLiteral("AVIF check failed: UnsupportedError"), 1);
  co_return;
}
}  // namespace image_diagnostics

namespace video_diagnostics {
QCoro::Task<> runVideoSelfCheck(QString, QQuickView*) {
  self_check::fail(QStringLiteral("Native video check failed: UnsupportedError"), 1);
  co_return;
}
QCoro::Task<> runVideoPreviewCheck(QString, QQuickView*, bool) {
  self_check::fail(QStringLiteral("Inline preview check failed: UnsupportedError"), 1);
  co_return;
}
}  // namespace video_diagnostics
