#pragma once
// Runs the event loop until a coroutine finishes and hands back its value (or rethrows its error).
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>

namespace test {

struct AwaitTimeout : std::exception {
  const char* what() const noexcept override { return "the awaited task did not finish in time"; }
};

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 60000) {
  // Shared with the runner, which may still finish after a time-out has given up on it.
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
  };
  auto outcome = std::make_shared<Outcome>();
  auto run = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        into->value.emplace(true);
      } else {
        into->value.emplace(co_await std::move(inner));
      }
    } catch (...) {
      into->error = std::current_exception();
    }
    into->done = true;
  };
  auto runner = run(std::move(task), outcome);
  QDeadlineTimer deadline(timeoutMs);
  while (!outcome->done && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (!outcome->done) throw AwaitTimeout();
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace test
