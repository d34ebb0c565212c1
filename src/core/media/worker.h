#pragma once
// Heavy decoding runs on a pool thread; the caller awaits it on the event loop. The work gets its
// own copies of what it needs and hands back a value, so nothing is shared while it runs.
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

#include "base/failure.h"

namespace media_worker {

template <class R>
struct Outcome {
  std::optional<R> value;
  std::exception_ptr error;
};

template <class R>
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future, std::chrono::milliseconds timeout) {
  // Always resumed from the event loop, even when the work is done already: a caller's state
  // never changes inside the call that started the work. A watcher set on a finished future still
  // posts its finished signal.
  QFutureWatcher<Outcome<R>> watcher;
  watcher.setFuture(future);
  if (timeout.count() > 0) {
    const auto done = co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
    if (!done && !future.isFinished()) throw TimeoutError("TimeoutError: decoder did not answer in time");
  } else {
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
  }
  Outcome<R> outcome = future.result();
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(*outcome.value);
}

// Runs `work` on `pool`. An exception thrown there is rethrown here. A positive `timeout` fails
// the wait with TimeoutError; the work itself then finishes on its own.
// Not a coroutine itself: the work is handed to the pool before anything is awaited.
template <class F>
QCoro::Task<std::invoke_result_t<F>> runOn(QThreadPool* pool, F work,
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  using R = std::invoke_result_t<F>;
  QFuture<Outcome<R>> future = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
    Outcome<R> outcome;
    try {
      outcome.value.emplace(work());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  return awaitOutcome<R>(std::move(future), timeout);
}

// The same on the global pool.
template <class F>
QCoro::Task<std::invoke_result_t<F>> run(F work,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  return runOn(QThreadPool::globalInstance(), std::move(work), timeout);
}

}  // namespace media_worker
