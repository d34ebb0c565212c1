#pragma once
// Holds back the work queued on the global thread pool: while the gate stands the pool has one
// thread, and once `close()` parks a job on it, whatever is queued after waits until `open()`.
// Work queued before `close()` still runs first. The pool is given back as it was at the end.
#include <QSemaphore>
#include <QThreadPool>

namespace test {

class PoolGate {
 public:
  PoolGate() : pool(QThreadPool::globalInstance()), threads(pool->maxThreadCount()) {
    pool->setMaxThreadCount(1);
  }
  ~PoolGate() {
    open();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
  }
  PoolGate(const PoolGate&) = delete;
  PoolGate& operator=(const PoolGate&) = delete;

  void close() {
    pool->start([this] { gate.acquire(); });
  }
  void open() { gate.release(); }

 private:
  QThreadPool* pool;
  const int threads;
  QSemaphore gate;
};

}  // namespace test
