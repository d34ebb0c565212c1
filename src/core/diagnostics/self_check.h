#pragma once
// The self-check modes: each prints one JSON line (or its failure line) and ends the process.
#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>

class QQuickView;

namespace diagnostics {
QCoro::Task<> runSelfCheck(bool downloadPatch, bool offline);
}
namespace image_diagnostics {
QCoro::Task<> runImageSelfCheck(QString path, QQuickView* view);
}
namespace video_diagnostics {
QCoro::Task<> runVideoSelfCheck(QString path, QQuickView* view);
QCoro::Task<> runVideoPreviewCheck(QString target, QQuickView* view, bool publicStream = false);
}  // namespace video_diagnostics

namespace self_check {
// Writes the line to standard error and ends the process with `code` once the loop is reached.
void fail(const QString& line, int code);
// Writes one line to standard output, flushes it, and ends the process with 0.
void pass(const QByteArray& jsonLine);
// The two halves of pass, for checks that tidy up between printing and leaving.
void print(const QByteArray& jsonLine);
void finish(int code);
// The name of the failure's type, as the failure lines of the image and video checks show it.
QString kindOf(std::exception_ptr failure);
// The code the last check ended with, -1 before any (for tests that run a check in-process).
int lastExitCode();
}  // namespace self_check
