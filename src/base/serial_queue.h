#pragma once
// Disk work that must never interleave: each step runs at a later turn of the event loop, after
// every step queued before it, whether those succeeded or not.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

#include "base/completion.h"

class SerialQueue : public QObject {
  Q_OBJECT
 public:
  explicit SerialQueue(QObject* parent = nullptr);
  ~SerialQueue() override;

  // Queues `action`; completes when it has run, with its failure if it threw.
  QCoro::Task<> run(std::function<void()> action);
  // Whether anything is queued or running.
  bool busy() const { return !jobs.empty(); }
  // Runs every queued step now, on this thread (used when the process is about to end).
  void drain();
  // Releases the waiters of steps that never ran with a failure; later steps fail at once. Owners
  // call it first thing in their destructor, so that a waiter resumed here finds them whole.
  void close();

 private:
  struct Job {
    std::function<void()> action;
    std::shared_ptr<Completion> done;
  };
  void schedule();
  void pump();

  std::deque<Job> jobs;
  bool scheduled = false;
  bool closed = false;
};
