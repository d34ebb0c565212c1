/*
 * Runs queued jobs one after another. enqueue starts the job's deadline and calls next, which
 * starts the front job when none is running; the job's finish callback delivers the answer and
 * posts the step that starts the following job.
 */
#include "platform/timed_queue.h"

namespace host_platform {

struct TimedQueue::Job {
  Start start;
  std::function<void()> timedOut;
  std::unique_ptr<QTimer> deadline;
  bool expired = false;
  bool finished = false;
};

TimedQueue::TimedQueue(int timeoutMs, QObject* parent) : QObject(parent), limit(timeoutMs) {}

TimedQueue::~TimedQueue() = default;

void TimedQueue::enqueue(Start start, std::function<void()> timedOut) {
  auto job = std::make_shared<Job>();
  job->start = std::move(start);
  job->timedOut = std::move(timedOut);
  job->deadline = std::make_unique<QTimer>();
  job->deadline->setSingleShot(true);
  // Weak, because the job owns this timer: a strong reference in the timer's connection would keep
  // both alive for good.
  std::weak_ptr<Job> weak = job;
  connect(job->deadline.get(), &QTimer::timeout, this, [this, weak] {
    if (auto j = weak.lock()) expire(j);
  });
  job->deadline->start(limit);
  waiting.push_back(std::move(job));
  next();
}

void TimedQueue::expire(const std::shared_ptr<Job>& job) {
  if (job->expired || job->finished) return;
  job->expired = true;
  if (job->timedOut) job->timedOut();
  if (job != running) {
    // Never started: drop it so it cannot touch the store after its caller was told it failed.
    std::erase(waiting, job);
  }
}

void TimedQueue::next() {
  if (running || waiting.empty()) return;
  running = waiting.front();
  waiting.pop_front();
  std::weak_ptr<Job> weak = running;
  QPointer<TimedQueue> guard(this);
  // A started job has to call finish even after its time-out: running is cleared only from there,
  // and until then no other job starts.
  running->start([guard, weak](std::function<void()> answer) {
    auto job = weak.lock();
    if (!guard || !job || job->finished) return;
    job->finished = true;
    job->deadline->stop();
    if (!job->expired && answer) answer();
    // Let the finishing job return before the next one starts.
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, job] {
          if (!guard || guard->running != job) return;
          guard->running.reset();
          guard->next();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace host_platform
