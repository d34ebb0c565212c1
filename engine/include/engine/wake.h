#pragma once
// Wakes the one coroutine waiting on it. `notify` queues the resumption, so the coroutine never
// runs inside a signal of the network stack (or whatever called notify); `resumeNow` is for a
// caller with nothing left to do after it.
#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <utility>

namespace engine {

class Wake : public QObject {
 public:
  void notify() {
    if (!waiting) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (auto handle = std::exchange(waiting, {})) handle.resume();
        },
        Qt::QueuedConnection);
  }
  void resumeNow() {
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
  auto operator co_await() {
    struct Awaiter {
      Wake& wake;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> handle) noexcept { wake.waiting = handle; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  std::coroutine_handle<> waiting;
};

}  // namespace engine
