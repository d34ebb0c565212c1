/*
 * Carries out a page's exchanges with the user: each message or question goes to an injected
 * replacement when one is set, and otherwise to the shared helper at the page's item. The action
 * wrappers catch what a step throws and turn it into a shown text. Coroutines and detached
 * handlers work on a copy of the feedback, because the page can disappear while they wait. View
 * answers use a shared completion and a shared string, which outlive the object that asked.
 */
#include "ui/page_feedback.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QUrl>

#include "base/completion.h"
#include "core/diagnostics/zone.h"
#include "core/media/media.h"
#include "core/net/api.h"
#include "ui/picture_confirm.h"
#include "ui/shared_actions.h"

namespace shared {

// The waiting coroutine holds its own references to the completion and the string, so it can
// resume after this object is gone and reads the string still empty.
ViewAnswer::~ViewAnswer() {
  if (!pending) return;
  auto done = std::move(pending);
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [done] { done->finish(); }, Qt::QueuedConnection);
  else
    done->finish();
}

QCoro::Task<QString> ViewAnswer::ask() {
  // A question still open is answered empty first, so its waiter is not left hanging when the
  // members are replaced below.
  answer(QString());
  auto done = std::make_shared<Completion>();
  auto value = std::make_shared<QString>();
  pending = done;
  reply = value;
  co_await wait(done);
  co_return *value;
}

void ViewAnswer::answer(const QString& value) {
  if (!pending) return;
  // Both members are cleared before the waiter is woken, so code that runs from `finish` finds no
  // open question and may ask again.
  auto done = std::exchange(pending, {});
  auto slot = std::exchange(reply, {});
  *slot = value;
  done->finish();
}

Feedback Feedback::at(QQuickItem* context, const QString& source) {
  Feedback said;
  said.context = context;
  said.source = source;
  return said;
}

void Feedback::fail(const std::exception_ptr& error) const noexcept {
  try {
    zone::record(error, source);
    show(api::failureText(error));
  } catch (...) {
    // Showing failed too (the page is going away): the record above is what remains.
  }
}

bool Feedback::guard(const std::function<void()>& action) const noexcept {
  try {
    action();
    return true;
  } catch (...) {
    // Must be called inside the handler, where the exception is still current. The `false` tells
    // the value-returning `guard` that its optional was never filled.
    fail(std::current_exception());
    return false;
  }
}

void Feedback::launch(QCoro::Task<> task) const {
  const Feedback self = *this;  // the controller may be gone when the task ends
  zone::detach(std::move(task), source, [self](const std::exception_ptr& error) {
    try {
      self.show(api::failureText(error));
    } catch (...) {
    }
  });
}

void showUncaughtFailures() {
  zone::setFallback([](const std::exception_ptr& error) {
    QQuickWindow* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    // The focus window may be absent or not a Quick window; then the last visible Quick window in
    // the list is used, and with none nothing is shown.
    if (!window) {
      const auto windows = QGuiApplication::topLevelWindows();
      for (QWindow* each : windows)
        if (auto* quick = qobject_cast<QQuickWindow*>(each); quick && quick->isVisible()) window = quick;
    }
    if (window) shared::message(window->contentItem(), api::failureText(error));
  });
}

// A replaced dialog or message counts as shown even without an item, so the steps that check this
// also run with no page.
bool Feedback::shown() const { return confirm || message || shared::mounted(context); }

QCoro::Task<bool> Feedback::ask(QString title, QString body, QString action) const {
  if (confirm) {
    auto asking = confirm(title, body, action);
    co_return co_await std::move(asking);
  }
  auto asking = shared::confirm(context, title, body, action);
  co_return co_await std::move(asking);
}

void Feedback::show(const QString& text) const {
  if (message) {
    message(text);
    return;
  }
  shared::message(context, text);
}

QCoro::Task<bool> Feedback::run(std::function<QCoro::Task<>()> task, QString success) const {
  const Feedback self = *this;  // the controller may be gone when the task ends
  try {
    // `task` is a by-value parameter kept in this coroutine's frame, so the captures of a lambda
    // coroutine stay alive until it ends.
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("action"));
    self.show(api::failureText(error));
    co_return false;
  }
  if (!success.isEmpty()) self.show(success);
  co_return true;
}

QCoro::Task<std::optional<QByteArray>> Feedback::pickJpeg() const {
  const Feedback self = *this;
  if (!self.pickImage) co_return std::nullopt;
  auto choosing = self.pickImage();
  const QString path = co_await std::move(choosing);
  // The page is checked again after each wait, since it may have closed meanwhile; an empty path
  // means nothing was chosen.
  if (path.isEmpty() || !self.shown()) co_return std::nullopt;
  auto preparing = media::prepareFile(path);
  const QByteArray jpeg = co_await std::move(preparing);
  if (!self.shown()) co_return std::nullopt;
  // The shared dialog shows the picture; a replacement (a test's) answers for the texts.
  auto asking = self.confirm ? self.ask(QStringLiteral("使用这张图片？"),
                                        media::confirmationText(jpeg.size()), QStringLiteral("确认添加"))
                             : confirmPicture(self.context, jpeg);
  if (!co_await std::move(asking)) co_return std::nullopt;
  co_return jpeg;
}

bool Feedback::open(const QString& path) const {
  if (openFile) return openFile(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace shared
