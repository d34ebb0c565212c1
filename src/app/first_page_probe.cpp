/*
 * When its environment variable is set, counts a window's swapped frames and their longest gap
 * until the first frame after the state stops loading, then prints one line to stderr and stops.
 */
#include "app/first_page_probe.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

#include "app/app_root.h"
#include "core/state/app_state.h"

namespace first_page_probe {

void install(QQuickWindow* view, AppState* state) {
  if (qEnvironmentVariableIsEmpty("LYRANO_FIRST_PAGE_PROBE")) return;
  struct Watch {
    QElapsedTimer sinceFrame;
    qint64 longestGap = 0;
    int frames = 0;
    bool pageDue = false;
    bool done = false;
    QMetaObject::Connection frames_;
  };
  auto watch = std::make_shared<Watch>();
  QPointer<AppState> guard(state);
  QObject::connect(state, &AppState::changed, view, [watch, guard] {
    if (guard && AppRoot::homeKey(guard) != QLatin1String("loading")) watch->pageDue = true;
  });
  // With view as context, a swap signalled by a render thread is queued to the view's thread, so
  // Watch needs no atomics.
  watch->frames_ = QObject::connect(view, &QQuickWindow::frameSwapped, view, [watch, guard] {
    if (watch->done) return;
    // The first frame has no predecessor. Frames at 0, 16 and 66 ms give gaps of 16 and 50, so 50
    // is kept.
    if (watch->sinceFrame.isValid())
      watch->longestGap = std::max(watch->longestGap, watch->sinceFrame.elapsed());
    watch->sinceFrame.start();
    ++watch->frames;
    if (!watch->pageDue || !guard) return;
    watch->done = true;
    std::fprintf(stderr, "lyrano-first-page %s frames=%d longest-gap-ms=%lld\n",
                 qPrintable(AppRoot::homeKey(guard).section(u':', 0, 0)), watch->frames,
                 static_cast<long long>(watch->longestGap));
    std::fflush(stderr);
    QObject::disconnect(watch->frames_);
  });
}

}  // namespace first_page_probe
