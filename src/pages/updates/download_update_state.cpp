/*
 * Drives one release download for a dialog. start launches run, which publishes progress and ends
 * in either a file or a failure text. A file finishes the dialog at once, while a failure stays on
 * show until close. Whoever awaits result is resumed through a shared completion, which outlives
 * this object.
 */
#include "download_update_state.h"

#include <QPointer>
#include <cmath>

#include "base/completion.h"
#include "base/failure.h"
#include "core/diagnostics/zone.h"

DownloadUpdateState::DownloadUpdateState(Json r, QString d, updates::DownloadTimeouts t, QObject* parent)
    : QObject(parent),
      release(std::move(r)),
      directory(std::move(d)),
      timeouts(t),
      done(std::make_shared<Completion>()) {}

// A dialog torn down mid-way closes with none, so the flow waiting on it ends.
DownloadUpdateState::~DownloadUpdateState() { done->finish(); }

QString DownloadUpdateState::progressText() const {
  if (failure) return *failure;
  // Rounded down, so 0.999 shows 99% and 100% appears only at the full fraction.
  return QString::number(int(std::floor(fraction * 100))) + QStringLiteral("% · 下载完成后校验安装包");
}

void DownloadUpdateState::start() {
  if (started) return;
  started = true;
  zone::detach(run());
}

QCoro::Task<> DownloadUpdateState::run() {
  // The object may be destroyed while the download runs, so the progress callback and the code
  // after the wait test this pointer first.
  QPointer<DownloadUpdateState> self(this);
  const auto report = [self](double value) {
    if (!self) return;
    self->fraction = std::clamp(value, 0.0, 1.0);
    Q_EMIT self->changed();
  };
  QString message;
  try {
    const QString file = co_await updates::downloadVerifiedRelease(release, directory, report, timeouts);
    if (self) self->finish(file);
    co_return;
  } catch (const ApiFailure& failure) {
    message = failure.message();
  } catch (...) {
    message = QStringLiteral("下载中断，请检查网络后重试");
  }
  if (!self) co_return;
  self->failure = message;
  Q_EMIT self->changed();
}

void DownloadUpdateState::close() {
  // Does nothing while the download is still running; after a failure it ends the wait with no
  // file.
  if (failure) finish(std::nullopt);
}

void DownloadUpdateState::finish(std::optional<QString> file) {
  if (done->done()) return;
  package = std::move(file);
  Q_EMIT finished();
  // Resumed from the event loop, never inside the view's own handler.
  auto completion = done;
  QMetaObject::invokeMethod(
      this, [completion] { completion->finish(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> DownloadUpdateState::result() {
  QPointer<DownloadUpdateState> self(this);
  // A local share keeps the completion alive through the wait even if this object is destroyed.
  auto completion = done;
  co_await wait(completion);
  if (!self) co_return std::nullopt;
  co_return self->package;
}
