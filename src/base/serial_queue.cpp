#include "base/serial_queue.h"

#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>
#include <utility>

SerialQueue::SerialQueue(QObject* parent) : QObject(parent) {
  worker.setMaxThreadCount(1);
  connect(&watcher, &QFutureWatcherBase::finished, this, &SerialQueue::finished);
}

SerialQueue::~SerialQueue() {
  close();
  worker.waitForDone();
}

void SerialQueue::close() {
  closed = true;
  watcher.disconnect(this);
  // Waiters of steps that never ran, and of the one still running, are released with a failure
  // rather than left hanging. A resumed waiter may queue again (and fail at once), so the list is
  // taken first.
  const auto failure = std::make_exception_ptr(std::runtime_error("queue closed"));
  const std::deque<Job> left = std::exchange(jobs, {});
  if (auto done = std::exchange(runningDone, nullptr)) done->finish(failure);
  for (const auto& job : left) job.done->finish(failure);
}

QCoro::Task<> SerialQueue::run(std::function<void()> action) {
  if (closed) throw std::runtime_error("queue closed");
  auto done = std::make_shared<Completion>();
  jobs.push_back({std::move(action), done});
  schedule();
  co_await wait(done);
}

void SerialQueue::schedule() {
  if (running || jobs.empty()) return;
  pump();
}

void SerialQueue::pump() {
  Job job = std::move(jobs.front());
  jobs.pop_front();
  running = true;
  runningDone = job.done;
  watcher.setFuture(QtConcurrent::run(&worker, [action = std::move(job.action)]() -> std::exception_ptr {
    try {
      action();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }));
}

void SerialQueue::finished() {
  if (!running) return;  // drained meanwhile
  const std::exception_ptr error = watcher.future().result();
  running = false;
  auto done = std::exchange(runningDone, nullptr);
  // The next step starts before this one's waiter resumes, as the steps queued so far are owed it.
  schedule();
  if (done) done->finish(error);
}

void SerialQueue::drain() {
  if (running) {
    watcher.waitForFinished();
    const std::exception_ptr error = watcher.future().result();
    running = false;
    if (auto done = std::exchange(runningDone, nullptr)) done->finish(error);
  }
  while (!jobs.empty()) {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    std::exception_ptr error;
    try {
      job.action();
    } catch (...) {
      error = std::current_exception();
    }
    job.done->finish(error);
  }
}
