#pragma once
// A sequence whose every step runs even when an earlier one failed (logout, say): each failure is
// kept, the first one reaches the caller at the end.
#include <qcoro/qcorotask.h>
#include <exception>
#include <functional>

class StepCollector {
 public:
  // Awaits the step; its failure is kept, not thrown.
  QCoro::Task<> run(QCoro::Task<> step);
  void run(const std::function<void()>& step);
  void keep(std::exception_ptr failure) {
    if (!firstFailure) firstFailure = std::move(failure);
  }
  std::exception_ptr first() const { return firstFailure; }
  // Rethrows the first kept failure, if any.
  void finish() const {
    if (firstFailure) std::rethrow_exception(firstFailure);
  }

 private:
  std::exception_ptr firstFailure;
};
