/*
 * Both overloads catch whatever a step throws, of any type, and hand it to keep(), so the caller
 * goes on.
 */
#include "base/steps.h"

QCoro::Task<> StepCollector::run(QCoro::Task<> step) {
  try {
    co_await std::move(step);
  } catch (...) {
    keep(std::current_exception());
  }
}

void StepCollector::run(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    keep(std::current_exception());
  }
}
