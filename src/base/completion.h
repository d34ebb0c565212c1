#pragma once
// A one-shot completion that any number of coroutines can wait for; resolved once, with or
// without an error. Used where several callers wait for one piece of work (the serial disk queue,
// coalesced settings writes, shared fetches).
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

class Completion {
 public:
  bool done() const { return finished; }
  std::exception_ptr error() const { return failure; }

  // Resolves and resumes every waiter, in the order they started waiting.
  void finish(std::exception_ptr error = nullptr) {
    if (finished) return;
    finished = true;
    failure = error;
    auto resumed = std::move(waiters);
    waiters.clear();
    for (auto handle : resumed) handle.resume();
  }

  struct Awaiter {
    std::shared_ptr<Completion> completion;
    bool await_ready() const noexcept { return completion->finished; }
    void await_suspend(std::coroutine_handle<> handle) { completion->waiters.push_back(handle); }
    // Rethrows the failure of the work to each waiter.
    void await_resume() const {
      if (completion->failure) std::rethrow_exception(completion->failure);
    }
  };

 private:
  bool finished = false;
  std::exception_ptr failure;
  std::vector<std::coroutine_handle<>> waiters;
};

// co_await wait(completion): resumes when it is finished; rethrows its failure.
inline Completion::Awaiter wait(std::shared_ptr<Completion> completion) { return {std::move(completion)}; }
