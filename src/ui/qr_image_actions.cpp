/*
 * Runs one QR recognition from picture to result: bytes are fetched if none were given, then
 * decoded, and the outcome becomes a message or the `found` signal. The busy flag spans the whole
 * run and, after a hit, lasts until the view calls `resultClosed`. Fetch and decode are
 * replaceable functions, both awaited, so the state and its view are checked again afterwards.
 */
#include "ui/qr_image_actions.h"

#include "core/diagnostics/zone.h"
#include "core/media/qr.h"
#include "core/net/api.h"
#include "ui/shared_actions.h"

QrImageActionsState::QrImageActionsState(QObject* parent) : QObject(parent) {
  fetch = [](QString address) { return qr::fetchQrImage(std::move(address)); };
  decode = [](QByteArray bytes) { return qr::decodeQrAsync(std::move(bytes)); };
}

void QrImageActionsState::setView(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT viewChanged();
}

void QrImageActionsState::setSteps(Fetch fetchStep, Decode decodeStep) {
  fetch = std::move(fetchStep);
  decode = std::move(decodeStep);
}

void QrImageActionsState::setBusy(bool value) {
  if (running == value) return;
  running = value;
  Q_EMIT busyChanged();
}

bool QrImageActionsState::openable(const QString& text) { return api::safeExternal(text); }

void QrImageActionsState::recognize(const QString& src, const QByteArray& bytes) {
  if (running) return;
  zone::detach(run(src, bytes));
}

void QrImageActionsState::resultClosed() { setBusy(false); }

QCoro::Task<> QrImageActionsState::run(QString src, QByteArray bytes) {
  // Repeated from `recognize` because `run` is public and can be started directly.
  if (running) co_return;
  QPointer<QrImageActionsState> self(this);
  // Set before the first wait, so a second request made meanwhile is turned away.
  setBusy(true);
  shared::message(item, QStringLiteral("正在本机识别二维码…"));
  bool failed = false;
  std::optional<QString> text;
  try {
    if (bytes.isEmpty()) {
      // Caught below like any other failure; the user sees the general message instead of this
      // text.
      if (src.isEmpty()) throw FormatError(QStringLiteral("图片地址无效"));
      auto fetching = fetch(src);
      bytes = co_await std::move(fetching);
    }
    auto decoding = decode(bytes);
    text = co_await std::move(decoding);
  } catch (...) {
    failed = true;  // the fetch's and decoder's own messages are not shown
  }
  // Has to come before any member is touched, since this object may have been destroyed during a
  // wait.
  if (!self) co_return;
  if (!shared::mounted(item)) {
    setBusy(false);
    co_return;
  }
  if (failed) {
    shared::message(item, QStringLiteral("图片无法识别，请重试或使用清晰的原图"));
  } else if (!text) {
    // The decoder finished but returned no text, which is told apart from a picture that failed to
    // load or decode.
    shared::message(item, QStringLiteral("未识别到二维码，请尝试清晰的原图"));
  } else {
    // Busy until the result's dialog has closed. Nothing waits for that here: the dialog's choice
    // may take the view, and this state with it, away before it says so.
    Q_EMIT found(*text, openable(*text));
    co_return;
  }
  setBusy(false);
}
