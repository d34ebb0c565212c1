/*
 * Implements the timer interface on QTimer: start() creates a timer under a numbered handle, and
 * stop() or a one-shot's own firing removes it.
 */
#include "base/timers.h"

#include <QHash>
#include <QObject>
#include <QTimer>

namespace timers {

namespace {

class QtTimers : public Timers {
 public:
  int start(std::chrono::milliseconds after, bool repeat, std::function<void()> fire) override {
    auto* timer = new QTimer(&owner);
    timer->setSingleShot(!repeat);
    const int handle = ++last;
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, repeat, fire] {
      // Taken out of `running` first, so `fire` may start a new timer or stop this handle again
      // without effect.
      if (!repeat) stop(handle);
      fire();
    });
    timer->start(after);
    running.insert(handle, timer);
    return handle;
  }
  void stop(int handle) override {
    if (QTimer* timer = running.take(handle)) {
      timer->stop();
      // Deferred, because stop() may be called from inside this timer's own timeout handler, whose
      // captures must outlive the call.
      timer->deleteLater();
    }
  }

 private:
  QObject owner;
  QHash<int, QTimer*> running;
  int last = 0;
};

}  // namespace

std::unique_ptr<Timers> qt() { return std::make_unique<QtTimers>(); }

}  // namespace timers
