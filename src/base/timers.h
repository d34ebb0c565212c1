#pragma once
// One-shot and periodic timers behind an interface, so that the controllers that keep sockets and
// polls alive can be driven by hand in tests instead of waiting for real seconds.
#include <chrono>
#include <functional>
#include <memory>

namespace timers {

class Timers {
 public:
  virtual ~Timers() = default;
  // Returns a handle above 0. A one-shot timer is finished before it fires.
  virtual int start(std::chrono::milliseconds after, bool repeat, std::function<void()> fire) = 0;
  // Stopping a finished or unknown handle (or 0) does nothing.
  virtual void stop(int handle) = 0;
};

// QTimer-backed timers on the calling thread's event loop.
std::unique_ptr<Timers> qt();

}  // namespace timers
