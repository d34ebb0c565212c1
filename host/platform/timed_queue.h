#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace host_platform {

// Runs asynchronous jobs strictly one at a time in arrival order. A job that has not finished
// within the time-out since it was queued is given up: its caller hears `timedOut` at once, and
// the next job still waits until the given-up one really ends, so two jobs never overlap and a
// late write can never land after a newer one.
class TimedQueue : public QObject {
  Q_OBJECT
 public:
  // Called with the job's answer when its work is over; the queue delivers the answer unless the
  // job has timed out meanwhile. Later calls are ignored.
  using Finish = std::function<void(std::function<void()> answer)>;
  using Start = std::function<void(Finish finish)>;

  explicit TimedQueue(int timeoutMs, QObject* parent = nullptr);
  ~TimedQueue() override;

  // `start` runs when the job's turn comes; `timedOut` runs instead of the job's own answer when
  // it times out (before or after it started). A job whose time ran out while it waited is never
  // started.
  void enqueue(Start start, std::function<void()> timedOut);
  int timeoutMs() const { return limit; }

 private:
  struct Job;
  void next();
  void expire(const std::shared_ptr<Job>& job);

  int limit;
  std::deque<std::shared_ptr<Job>> waiting;
  std::shared_ptr<Job> running;
};

}  // namespace host_platform
