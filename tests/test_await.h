/*
 * Wraps the task in a second coroutine that records its value or exception and sets a flag, while
 * the caller pumps events until that flag or the deadline.
 */
#pragma once
// Runs the event loop until a coroutine finishes and hands back its value (or rethrows its error).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace test {

struct AwaitTimeout : std::exception {
  const char* what() const noexcept override { return "the awaited task did not finish in time"; }
};

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
  // An optional cannot hold void, so a bool stands in; T also needs no default constructor.
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
  std::exception_ptr error;
  bool done = false;
  auto run = [](QCoro::Task<T> inner, auto* slot, std::exception_ptr* failure, bool* finished) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        slot->emplace(true);
      } else {
        slot->emplace(co_await std::move(inner));
      }
    } catch (...) {
      *failure = std::current_exception();
    }
    *finished = true;
  };
  auto runner = run(std::move(task), &out, &error, &done);
  QDeadlineTimer deadline(timeoutMs);
  while (!done && !deadline.hasExpired()) {
    // The 20 ms cap keeps a steady stream of events from delaying the next check of the flag and
    // deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (!done) throw AwaitTimeout();
  if (error) std::rethrow_exception(error);
  // Without an error the runner has filled `out`, so it can be dereferenced here.
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

}  // namespace test
