/*
 * Runs queued actions one at a time in order of arrival, each from its own event loop turn unless
 * drain runs the rest at once.
 */
#include "core/state/serial_queue.h"

#include <QTimer>

SerialQueue::SerialQueue(QObject* parent) : QObject(parent) {}

SerialQueue::~SerialQueue() {
  // Waiters of steps that never ran are released with a failure rather than left hanging.
  for (auto& job : jobs) job.done->finish(std::make_exception_ptr(std::runtime_error("queue closed")));
}

QCoro::Task<> SerialQueue::run(std::function<void()> action) {
  auto done = std::make_shared<Completion>();
  jobs.push_back({std::move(action), done});
  schedule();
  co_await wait(done);
}

void SerialQueue::schedule() {
  if (scheduled || jobs.empty()) return;
  scheduled = true;
  QTimer::singleShot(0, this, [this] {
    scheduled = false;
    pump();
  });
}

void SerialQueue::pump() {
  if (jobs.empty()) return;
  // Taken off the queue before it runs, so an action may queue further jobs.
  Job job = std::move(jobs.front());
  jobs.pop_front();
  std::exception_ptr error;
  try {
    job.action();
  } catch (...) {
    error = std::current_exception();
  }
  // The next turn is arranged before finish, so no member is touched once the waiter is released.
  schedule();
  job.done->finish(error);
}

void SerialQueue::drain() {
  while (!jobs.empty()) pump();
}
