/*
 * Runs a coroutine to its end from ordinary code by spinning a local event loop. await starts a
 * collecting coroutine, which stores the value or the exception in an outcome on await's stack,
 * marks it done and quits the loop. Back in await, a stored exception is rethrown, otherwise the
 * value is moved out.
 */
#pragma once
// Blocking waits for coroutines in tests that, unlike QCoro::waitFor, pass the failure on.
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace test_await {

template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};
struct VoidOutcome {
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop) {
  try {
    outcome->value.emplace(co_await std::move(task));
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  loop->quit();
}

inline QCoro::Task<> collectVoid(QCoro::Task<> task, VoidOutcome* outcome, QEventLoop* loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  loop->quit();
}

}  // namespace test_await

template <typename T>
T await(QCoro::Task<T> task) {
  QEventLoop loop;
  test_await::Outcome<T> outcome;
  auto runner = test_await::collect<T>(std::move(task), &outcome, &loop);
  // A task that finished at once has already called quit() on a loop not yet running, which has no
  // effect; exec() would then wait for ever.
  if (!outcome.done) loop.exec();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.value);
}

inline void await(QCoro::Task<> task) {
  QEventLoop loop;
  test_await::VoidOutcome outcome;
  auto runner = test_await::collectVoid(std::move(task), &outcome, &loop);
  if (!outcome.done) loop.exec();
  if (outcome.error) std::rethrow_exception(outcome.error);
}
