#include "base/serial_queue.h"

#include <QTimer>
#include <stdexcept>
#include <utility>

SerialQueue::SerialQueue(QObject* parent) : QObject(parent) {}

SerialQueue::~SerialQueue() { close(); }

void SerialQueue::close() {
  closed = true;
  // Waiters of steps that never ran are released with a failure rather than left hanging. A
  // resumed waiter may queue again (and fail at once), so the list is taken first.
  const std::deque<Job> left = std::exchange(jobs, {});
  for (const auto& job : left) job.done->finish(std::make_exception_ptr(std::runtime_error("queue closed")));
}

QCoro::Task<> SerialQueue::run(std::function<void()> action) {
  if (closed) throw std::runtime_error("queue closed");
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
  Job job = std::move(jobs.front());
  jobs.pop_front();
  std::exception_ptr error;
  try {
    job.action();
  } catch (...) {
    error = std::current_exception();
  }
  schedule();
  job.done->finish(error);
}

void SerialQueue::drain() {
  while (!jobs.empty()) pump();
}
