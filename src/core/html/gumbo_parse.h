#pragma once
// One run of gumbo over a byte string, with its memory in an arena of its own. gumbo 0.10 checks
// its own state with assertions that abort the process on some malformed markup; during the run
// such an abort ends the parse instead (the arena is let go whole), and site HTML cannot take the
// client down with it.
//
// A run also ends at its deadline, wherever gumbo is: crafted nesting makes gumbo's tree building
// superlinear (minutes for well under a megabyte), and no page may hold a thread that long. A
// timer aimed at the parsing thread interrupts the run the same way an abort does. The deadline
// is in the parsing thread's own CPU time, so a loaded machine does not make a sound page fail.
// And a run ends when its memory passes a limit: crafted markup makes gumbo build thousands of
// elements per byte of input (formatting elements reconstructed in every paragraph).
#include <gumbo.h>

#include <QByteArray>
#include <chrono>

#include "core/html/parse_arena.h"

namespace html {

struct RunState;

// The CPU time the calling thread has used.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

class GumboParse {
 public:
  using Clock = ThreadCpuClock;
  enum class Outcome { Parsed, Aborted, TimedOut, OverMemory };

  // Parses `input`; `outcome()` says whether it worked. Nothing of gumbo's is left behind when it
  // did not. The tree points into the input, so the parse keeps its own reference to it.
  // `memoryLimit`: the bytes gumbo may hold at once.
  GumboParse(QByteArray input, Clock::time_point deadline, size_t memoryLimit);
  ~GumboParse();
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;

  Outcome outcome() const { return ended; }
  // Only when parsed.
  const GumboOutput& output() const { return *result; }

 private:
  static void* allocate(void* parse, size_t size);
  static void release(void* parse, void* pointer);

  ParseArena arena;  // every allocation of the run, freed with the parse
  // The parsing thread's run state that the allocator marks, found once instead of per block.
  RunState* runState = nullptr;
  QByteArray text;
  size_t memoryLimit;
  bool overMemory = false;
  GumboOutput* result = nullptr;
  Outcome ended = Outcome::Aborted;
};

}  // namespace html
