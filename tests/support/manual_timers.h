#pragma once
// Timers that fire only when the test says so: what a controller scheduled, with which interval,
// and firing them by interval.
#include <QMap>
#include <chrono>
#include <functional>

#include "base/timers.h"

class ManualTimers : public timers::Timers {
 public:
  struct Timer {
    std::chrono::milliseconds after;
    bool repeat;
    std::function<void()> fire;
  };
  int start(std::chrono::milliseconds after, bool repeat, std::function<void()> fire) override {
    running.insert(++last, Timer{after, repeat, std::move(fire)});
    return last;
  }
  void stop(int handle) override { running.remove(handle); }
  int pending(std::chrono::milliseconds after) const {
    int count = 0;
    for (const Timer& timer : running) count += timer.after == after ? 1 : 0;
    return count;
  }
  int pending() const { return int(running.size()); }
  // The intervals of the one-shot timers still pending, in the order they were started.
  QList<std::chrono::milliseconds> oneShots() const {
    QList<std::chrono::milliseconds> out;
    for (const Timer& timer : running)
      if (!timer.repeat) out.append(timer.after);
    return out;
  }
  // Fires every timer of that interval once (one-shot ones end).
  void fire(std::chrono::milliseconds after) {
    const auto handles = running.keys();
    for (int handle : handles) {
      if (!running.contains(handle) || running[handle].after != after) continue;
      const Timer timer = running[handle];
      if (!timer.repeat) running.remove(handle);
      timer.fire();
    }
  }
  QMap<int, Timer> running;
  int last = 0;
};
