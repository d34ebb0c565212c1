#include "core/html/gumbo_parse.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/failure.h"

namespace html {
namespace {

// Below this size even gumbo's worst case (every element kept open) ends in milliseconds.
constexpr qsizetype kTimedInputBytes = 8 * 1024;

// The signal of the deadline timers: a real-time one of our own, so a late one is simply dropped.
int deadlineSignal() { return SIGRTMIN + 4; }

}  // namespace

// The run in progress on this thread: where an abort or the deadline goes back to (none outside a
// run), and which timer's signal counts.
struct RunState {
  sigjmp_buf* escape = nullptr;
  int serial = 0;
  // Inside malloc or free, where a jump would leave the allocator's locks held: the deadline then
  // only marks the run, and the allocator ends it on its way out.
  volatile sig_atomic_t inAllocator = 0;
  volatile sig_atomic_t expired = 0;
};

namespace {

thread_local RunState current;
struct sigaction earlierAbort {};

void onAbort(int signal, siginfo_t*, void*) {
  if (current.escape) siglongjmp(*current.escape, 1);
  // Not ours, so the process is ending: whoever handled the signal before (a crash reporter, the
  // test runner) takes over as it was installed. Calling its handler from here instead would
  // loop whenever it re-raises, counting on its own reset to the default action.
  sigaction(SIGABRT, &earlierAbort, nullptr);
  ::raise(signal);
}

void onDeadline(int, siginfo_t* info, void*) {
  // A timer of an earlier run on this thread, or one that fired just as its run ended: dropped.
  if (!current.escape || info->si_value.sival_int != current.serial) return;
  current.expired = 1;
  if (!current.inAllocator) siglongjmp(*current.escape, 2);
}

void installHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = onAbort;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &earlierAbort);
    struct sigaction deadline {};
    deadline.sa_sigaction = onDeadline;
    deadline.sa_flags = SA_SIGINFO;
    sigemptyset(&deadline.sa_mask);
    sigaction(deadlineSignal(), &deadline, nullptr);
  });
}

// A one-shot timer that signals this thread at `deadline` (none when not `armed`).
class DeadlineTimer {
 public:
  DeadlineTimer(bool armed, GumboParse::Clock::time_point deadline, int serial) {
    if (!armed) return;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadlineSignal();
    event.sigev_value.sival_int = serial;
    event._sigev_un._tid = gettid();
    // The clock of ThreadCpuClock: this thread's CPU time.
    // Without a timer the run is unbounded in time, as before; the depth and memory checks hold.
    created = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) == 0;
    if (!created) return;
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    itimerspec when{};
    when.it_value.tv_sec = std::max<time_t>(0, time_t(seconds.count()));
    when.it_value.tv_nsec =
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 disarms
    timer_settime(timer, TIMER_ABSTIME, &when, nullptr);
  }
  ~DeadlineTimer() { disarm(); }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  void disarm() const {
    if (created) timer_delete(timer);
    created = false;
  }

 private:
  mutable bool created = false;
  timer_t timer = nullptr;
};

// Only plain C values live in this frame, so jumping back over gumbo's frames skips no destructor.
GumboOutput* run(const GumboOptions* options, const char* data, size_t size, int& how) {
  sigjmp_buf here;
  sigjmp_buf* const outer = current.escape;
  const int jumped = sigsetjmp(here, 1);
  if (jumped != 0) {
    current.escape = outer;
    current.inAllocator = 0;
    how = current.expired ? 2 : jumped;
    return nullptr;
  }
  current.escape = &here;
  GumboOutput* output = gumbo_parse_with_options(options, data, size);
  current.escape = outer;
  how = 0;
  return output;
}

}  // namespace

ThreadCpuClock::time_point ThreadCpuClock::now() noexcept {
  timespec spent{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return time_point(std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec));
}

void* GumboParse::allocate(void* parse, size_t size) {
  auto* self = static_cast<GumboParse*>(parse);
  self->runState->inAllocator = 1;
  void* block = self->arena.allocate(size);
  self->runState->inAllocator = 0;
  if (block && self->arena.reserved() > self->memoryLimit) {
    self->overMemory = true;
    std::abort();  // ends the run, as below
  }
  // Inside a run an abort ends the parse, as gumbo's own checks do; so does a deadline that
  // passed while the arena went to malloc.
  if (!block || self->runState->expired) std::abort();
  return block;
}

void GumboParse::release(void* parse, void* pointer) {
  auto* self = static_cast<GumboParse*>(parse);
  self->runState->inAllocator = 1;
  self->arena.release(pointer);
  self->runState->inAllocator = 0;
  if (self->runState->expired) std::abort();
}

GumboParse::GumboParse(QByteArray input, Clock::time_point deadline, size_t memoryLimit)
    : text(std::move(input)), memoryLimit(memoryLimit) {
  installHandlers();
  if (Clock::now() >= deadline) {
    ended = Outcome::TimedOut;
    return;
  }
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = allocate;
  options.deallocator = release;
  options.userdata = this;
  runState = &current;
  options.max_errors = 0;  // parse errors are never looked at
  static std::atomic<int> serials{0};
  const int serial = ++serials;
  int how = 0;
  {
    current.serial = serial;
    current.expired = 0;
    // Small inputs (the editor parses many) cannot keep gumbo busy for long: no timer for them.
    const DeadlineTimer timer(text.size() >= kTimedInputBytes, deadline, serial);
    result = run(&options, text.constData(), size_t(text.size()), how);
    timer.disarm();
    current.serial = 0;  // a signal still on its way finds no run of its own
  }
  current.expired = 0;
  if (result) {
    ended = Outcome::Parsed;
    return;
  }
  arena.releaseAll();
  ended = how == 2 ? Outcome::TimedOut : overMemory ? Outcome::OverMemory : Outcome::Aborted;
}

// The arena goes whole: no walk of the tree (gumbo's own recurses once per level).
GumboParse::~GumboParse() = default;

}  // namespace html
