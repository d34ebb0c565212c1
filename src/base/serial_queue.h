#pragma once
// Disk work that must never interleave and must not hold the window: each step runs on the
// queue's own worker thread, after every step queued before it, whether those succeeded or not.
// A step gets copies of what it needs (it never reads its owner, which may be gone by then); its
// waiter resumes on the event loop.
#include <qcoro/qcorotask.h>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include "base/completion.h"

class SerialQueue : public QObject {
  Q_OBJECT
 public:
  explicit SerialQueue(QObject* parent = nullptr);
  // Waits for the step running on the worker, if any.
  ~SerialQueue() override;

  // Queues `action`; completes when it has run, with its failure if it threw.
  QCoro::Task<> run(std::function<void()> action);
  // Whether anything is queued or running.
  bool busy() const { return running || !jobs.empty(); }
  // Waits for the running step, then runs every queued one now, on this thread (used when the
  // process is about to end).
  void drain();
  // Releases the waiters of steps that have not finished with a failure (a running step still
  // ends on the worker, its outcome unheard); later steps fail at once. Owners call it first thing
  // in their destructor, so that a waiter resumed here finds them whole.
  void close();

 private:
  struct Job {
    std::function<void()> action;
    std::shared_ptr<Completion> done;
  };
  void schedule();
  void pump();
  void finished();

  QThreadPool worker;
  QFutureWatcher<std::exception_ptr> watcher;
  std::deque<Job> jobs;
  std::shared_ptr<Completion> runningDone;
  bool running = false;
  bool closed = false;
};
